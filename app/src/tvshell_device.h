// The set's display and device layer in tvshell: the toolkit's first start-up phase starts it; it
// is stopped on the way out after the toolkit.
#pragma once

namespace tvshell {

// Writes every changed display-layer settings record and stops the layer; safe when it never
// started and more than once.
void DeviceStop();

}  // namespace tvshell
