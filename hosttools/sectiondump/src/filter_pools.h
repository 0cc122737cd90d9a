// The tsfilter parameters sectiondump loads the driver with when none are given: its filter pools.
// The benchmarks' demux path loads the same, so that it plays as the tool does.
#pragma once

namespace sectiondump {

// 16 Large, 16 Medium and 16 Small filters; the Large ones take the watched PIDs first. A
// single-section filter holds one section at a time: Large buffers of 16 KiB. A ring filter holds
// what the software has not read yet, and the stream waits for it when the next section might not
// fit: with 16 KiB a ring held two or three DSM-CC sections of 4 KiB, and the feeder and the
// library's thread took turns for every other section (0.36 context switches a section); with
// 64 KiB it holds a dozen (0.075). Their pages are touched as the rings go round, a cost of each
// run (a tenth of the time of a benchmark's run over a stream of few sections), so single-section
// filters keep the small buffers.
inline const char* FilterPools(bool ring) {
  return ring ? "tablefeed_phyaddr=0x02000000 tablefeed_size=0x114000 SECOutputL_num=16 SECOutputL_size=0x10000 "
                "SECOutputM_num=16 SECOutputM_size=0x1000 SECOutputS_num=16 SECOutputS_size=0x400"
              : "tablefeed_phyaddr=0x02000000 tablefeed_size=0x54000 SECOutputL_num=16 SECOutputL_size=0x4000 "
                "SECOutputM_num=16 SECOutputM_size=0x1000 SECOutputS_num=16 SECOutputS_size=0x400";
}

}  // namespace sectiondump
