// The decoder's neighbours as a program that only decodes needs them (the fuzz target, the
// benchmark): a fixed A/V clock, a data-broadcast host that listens to nothing; and the decoder of
// both caption types set up with their pools and empty timer queues, no threads.
#pragma once

void CcQuietSetup();
