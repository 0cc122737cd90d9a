// A real terrestrial network's NIT and SDT (a Japanese broadcaster's capture) through the demux
// path into the base library's records, compared with what libdvbpsi's NIT and SDT decoders and
// its service list and service descriptor decoders read from the same sections.
#include <algorithm>
#include <cstdbool>
#include <cstdint>
#include <map>

#include <unistd.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/dr_41.h>
#include <dvbpsi/dr_48.h>
}

#include "base_testutil.h"
#include "platform/paths.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// What libdvbpsi read.
struct Decoded {
  uint16_t network_id = 0;
  uint16_t ts_id = 0;
  uint16_t onid = 0;
  std::map<uint16_t, uint8_t> nit_services;  // service list descriptor: id, type
  std::vector<uint16_t> partial;             // partial reception descriptor (0xFB), raw
  uint16_t sdt_ts_id = 0;
  std::map<uint16_t, std::pair<uint8_t, Bytes>> sdt_services;  // id: type, name bytes
};
Decoded* g_decoded = nullptr;

void OnNit(void*, dvbpsi_nit_t* nit) {
  g_decoded->network_id = nit->i_network_id;
  for (dvbpsi_nit_ts_t* ts = nit->p_first_ts; ts; ts = ts->p_next) {
    g_decoded->ts_id = ts->i_ts_id;
    g_decoded->onid = ts->i_orig_network_id;
    for (dvbpsi_descriptor_t* d = ts->p_first_descriptor; d; d = d->p_next) {
      if (d->i_tag == 0x41) {
        dvbpsi_service_list_dr_t* dr = dvbpsi_DecodeServiceListDr(d);
        for (int i = 0; dr && i < dr->i_service_count; i++)
          g_decoded->nit_services[dr->i_service[i].i_service_id] = dr->i_service[i].i_service_type;
      } else if (d->i_tag == 0xFB) {
        for (int i = 0; i + 1 < d->i_length; i += 2)
          g_decoded->partial.push_back(static_cast<uint16_t>(d->p_data[i] << 8 | d->p_data[i + 1]));
      }
    }
  }
  dvbpsi_nit_delete(nit);
}

void OnSdt(void*, dvbpsi_sdt_t* sdt) {
  g_decoded->sdt_ts_id = sdt->i_extension;
  for (dvbpsi_sdt_service_t* s = sdt->p_first_service; s; s = s->p_next)
    for (dvbpsi_descriptor_t* d = s->p_first_descriptor; d; d = d->p_next)
      if (d->i_tag == 0x48)
        if (dvbpsi_service_dr_t* dr = dvbpsi_DecodeServiceDr(d))
          g_decoded->sdt_services[s->i_service_id] = {
              dr->i_service_type, Bytes(dr->i_service_name, dr->i_service_name + dr->i_service_name_length)};
  dvbpsi_sdt_delete(sdt);
}

void NewSubtable(dvbpsi_t* h, uint8_t table_id, uint16_t extension, void*) {
  if (table_id == 0x40) dvbpsi_nit_attach(h, table_id, extension, OnNit, nullptr);
  if (table_id == 0x42) dvbpsi_sdt_attach(h, table_id, extension, OnSdt, nullptr);
}

// The sections, each carried in packets of its own PID, through libdvbpsi.
Decoded Dvbpsi(const std::vector<std::pair<uint16_t, const Bytes*>>& sections) {
  Decoded out;
  g_decoded = &out;
  for (const auto& s : sections) {
    dvbpsi_t* h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
    EXPECT_TRUE(dvbpsi_AttachDemux(h, NewSubtable, nullptr));
    uint8_t cc = 0;
    Bytes packets = tvtest::Packetize(*s.second, s.first, &cc);
    for (size_t at = 0; at + 188 <= packets.size(); at += 188) dvbpsi_packet_push(h, &packets[at]);
    dvbpsi_DetachDemux(h);
    dvbpsi_delete(h);
  }
  g_decoded = nullptr;
  return out;
}

TEST(BaseDvbpsi, ARealNitAndSdtGiveTheIdsAndNamesLibdvbpsiReads) {
  TV_REQUIRE_FIXTURE(bin_path, "tsduck-test/test-062.tstables.bin");
  const std::vector<Bytes> tables = tftest::SplitSections(tvtest::ReadFile(bin_path));
  const Bytes *nit = nullptr, *sdt = nullptr;
  for (const Bytes& t : tables) {
    if (t[0] == 0x40) nit = &t;
    if (t[0] == 0x42) sdt = &t;
  }
  ASSERT_TRUE(nit && sdt);
  const Decoded want = Dvbpsi({{0x0010, nit}, {0x0011, sdt}});
  ASSERT_EQ(want.nit_services.size(), 4u);
  ASSERT_EQ(want.sdt_services.size(), 3u);

  InstallSelection();
  g_sel.chan_network_id = g_sel.chan_onid = want.onid;
  g_sel.chan_tsid = want.ts_id;
  g_sel.service_id = 0x4801;
  BaseBoard si;
  RegisterToolkit();
  // The arrivals are called here, not by the SI callback thread.
  Corv_Arib_SiDestroyCallback(SI_CB_NIT);
  Corv_Arib_SiDestroyCallback(SI_CB_SDT);
  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  ASSERT_EQ(_si_Arib_SdtStart(want.sdt_ts_id), 1);
  si.Inject(0x0010, *nit);
  si.Inject(0x0011, *sdt);
  Si_Arib_NotifyNitUpdate(SI_NIT);
  Si_Arib_NotifySdtUpdate(SI_SDT);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_NIT, MSGTYPE_SEL_SDT}));

  // NIT: the ids and types libdvbpsi's service list gives, the channel numbers from the remote key
  // (1) and the service id, the partial reception service marked.
  ASSERT_EQ(_si_Arib_NitAnalize(), 1);
  AribNitService rec;
  _si_Arib_NitGetService(&rec);
  EXPECT_EQ(rec.network_id, want.network_id);
  EXPECT_EQ(rec.ts_id, want.ts_id);
  EXPECT_EQ(rec.original_network_id, want.onid);
  EXPECT_EQ(rec.fRemoconNumber, 1);
  ASSERT_EQ(rec.fService_num, want.nit_services.size());
  ASSERT_EQ(want.partial, (std::vector<uint16_t>{0x4980}));
  const std::map<uint16_t, uint16_t> channels = {{0x4800, 11}, {0x4801, 12}, {0x4980, 611}, {0xFFF0, 65520}};
  for (int i = 0; i < rec.fService_num; i++) {
    const AribNitServiceEntry& e = rec.SSService[i];
    ASSERT_TRUE(want.nit_services.count(e.fservice_id)) << std::hex << e.fservice_id;
    EXPECT_EQ(e.fservice_type, want.nit_services.at(e.fservice_id)) << std::hex << e.fservice_id;
    EXPECT_EQ(e.fChannnel.fCh, channels.at(e.fservice_id)) << std::hex << e.fservice_id;
    EXPECT_EQ(e.partial_reception, e.fservice_id == 0x4980 ? 1 : 0) << std::hex << e.fservice_id;
  }

  // SDT: every service's type and name as libdvbpsi's service descriptor holds them.
  ASSERT_EQ(_si_Arib_SdtAnalyze(), 1);
  uint16_t tsid = 0;
  ASSERT_EQ(_si_Arib_GetTS_id(&tsid), 1);
  EXPECT_EQ(tsid, want.sdt_ts_id);
  AribSdt records;
  _si_Arib_SdtGetRecords(&records);
  ASSERT_EQ(records.service_num, want.sdt_services.size());
  for (int i = 0; i < records.service_num; i++) {
    const AribSdtService& s = records.services[i];
    ASSERT_TRUE(want.sdt_services.count(s.service_id)) << std::hex << s.service_id;
    const auto& w = want.sdt_services.at(s.service_id);
    EXPECT_EQ(s.service_type, w.first) << std::hex << s.service_id;
    EXPECT_EQ(Bytes(s.service_name, s.service_name + std::min<size_t>(s.service_name_len, ARIB_SDT_NAME)), w.second)
        << std::hex << s.service_id;
    uint8_t name[ARIB_SDT_NAME] = {};
    uint8_t length = 0;
    ASSERT_EQ(_si_Arib_GetServiceDesc(s.service_id, name, &length), 1) << std::hex << s.service_id;
    EXPECT_EQ(Bytes(name, name + length), w.second) << std::hex << s.service_id;
  }

  EXPECT_EQ(_si_Arib_SecAllStop(), 1);
  // The SDT and the logo store's file it wrote stay for no later test.
  Base_SdtReset();
  ::unlink(plat::Path("/etc/arib/ServiceLogoInfo").c_str());
}

}  // namespace
}  // namespace basetest
