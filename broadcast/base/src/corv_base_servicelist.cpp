// The stored terrestrial service list: two copies of the records and two copies of the list's
// dimensions under /etc/arib, each a file with a CRC-32 trailer. A copy is read only when the first
// one fails; a list that cannot be read leaves the list empty.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "base_internal.h"
#include "platform/bytes.h"
#include "platform/paths.h"

// This is the first byte of each servicelistinfo file and gPreMxVirChanNo is the second. A save
// writes whatever the two hold at that moment, and a load that fails sets both back to 0.
uint8_t gPrePhyChanNo = 0;
uint8_t gPreMxVirChanNo = 0;

namespace {

const char kBaseSource[] = "src/corv_base_servicelist";
const char kDir[] = "/etc/arib/";

// The index is padded to two digits, so copy 0 is /etc/arib/allchannelservicelist00 and copy 1
// ends in 01.
std::string ListPath(int index) {
  char path[64];
  std::snprintf(path, sizeof path, "%sallchannelservicelist%02d", kDir, index);
  return path;
}

std::string InfoPath(int index) {
  char path[64];
  std::snprintf(path, sizeof path, "%sservicelistinfo%02d", kDir, index);
  return path;
}

// Both the save and the load of a copy pass through this check. Only copies 0 and 1 exist, and a
// count of 0 is refused, so the byte buffers built after it hold at least one record.
bool ValidGroup(const ServiceListGroup* group, int32_t index) {
  if (!group || !group->records || group->count == 0 || index < 0 || index > 1) {
    BASE_LOG(2, "bad service list group or index=%d\n", static_cast<int>(index));
    return false;
  }
  return true;
}

// Empties the list: every record unused, and the selection manager's counts reset.
void ClearList(ServiceListGroup* group) {
  for (uint16_t i = 0; i < group->count; i++) {
    // Clearing comes first because it overwrites the whole record; done after the next line, it
    // would wipe out the unused mark.
    group->records[i] = ServiceListInfo{};
    group->records[i].service_type = ARIB_SERVICE_UNUSED;
  }
  Base_Sel().InitServiceList(nullptr);
}

// Writes one file of the list, logging it as `who` does.
int WriteFile(const char* who, const void* data, uint32_t length, const std::string& path) {
  BASE_LOG(6, "%s: write (%s) length=%d! -> ", who, path.c_str(), static_cast<int>(length));
  // The length is passed by address, but it is this function's own copy, so nothing the call
  // stores there reaches the caller.
  const int result = Arib_ComFileWrite(data, &length, path.c_str());
  if (result == ARIB_SUCCESS) BASE_LOG(6, "Success !\n");
  else BASE_LOG(2, "Failed ! [Return Code = %d]\n", result);
  return result;
}

int WriteInfo(int index) {
  const uint8_t dims[2] = {gPrePhyChanNo, gPreMxVirChanNo};
  return WriteFile("SaveServiceList", dims, sizeof dims, InfoPath(index));
}

// The globals change only after a successful read. A main copy that fails therefore leaves them as
// they were for the attempt on the sub copy.
int ReadInfo(int index, const char* which) {
  uint8_t dims[2];
  uint32_t length = sizeof dims;
  const int result = Arib_ComFileRead(dims, &length, InfoPath(index).c_str());
  BASE_LOG(6, "LoadServiceList: Read the %s service list information. (length=%d)\n", which,
           static_cast<int>(length));
  if (result == ARIB_SUCCESS) {
    gPrePhyChanNo = dims[0];
    gPreMxVirChanNo = dims[1];
  }
  return result;
}

}  // namespace

extern "C" {

// The order and widths of these writes are the file format. Arib_ServiceListInfoUnpack must read
// the same fields in the same order, and a change to either one makes lists already stored
// unreadable or wrong. The reserved fields are written too, so a record survives a save and load
// whole.
void Arib_ServiceListInfoPack(const ServiceListInfo* s, uint8_t out[ARIB_SERVICE_RECORD_SIZE]) {
  plat::ByteWriter w(out, ARIB_SERVICE_RECORD_SIZE);
  w.U16(s->ts_id);
  w.U16(s->network_id);
  w.U8(s->netnamelen);
  w.Bytes(s->network_name, sizeof s->network_name);
  w.U8(s->tsnamelen);
  w.Bytes(s->ts_name, sizeof s->ts_name);
  w.U8(s->chan_physical_num);
  w.U8(s->new_physical_chan);
  w.U16(s->frequency);
  w.U8(s->remote_control_key_id);
  w.U8(s->rate_type);
  w.U16(s->service_id);
  w.U16(s->service_type);
  w.U8(s->servicenamelen);
  w.Bytes(s->service_name, sizeof s->service_name);
  w.U8(s->reserved77);
  w.U16(s->original_network_id);
  w.U16(s->chan_3digit_num);
  w.U8(s->branch_num);
  w.U8(s->reserved83);
  // The signed value is stored as its 32-bit pattern: -1 becomes 0xFFFFFFFF, and the cast in the
  // unpacking turns it back into -1.
  w.U32(static_cast<uint32_t>(s->ber_value));
  w.U16(s->area_code);
  w.Bytes(s->reserved90, sizeof s->reserved90);
}

// Mirrors Arib_ServiceListInfoPack field by field. Every field of the record is assigned from the
// stored bytes, so nothing of its earlier content needs clearing first.
void Arib_ServiceListInfoUnpack(const uint8_t in[ARIB_SERVICE_RECORD_SIZE], ServiceListInfo* s) {
  plat::ByteReader r(in, ARIB_SERVICE_RECORD_SIZE);
  s->ts_id = r.U16();
  s->network_id = r.U16();
  s->netnamelen = r.U8();
  r.Copy(s->network_name, sizeof s->network_name);
  s->tsnamelen = r.U8();
  r.Copy(s->ts_name, sizeof s->ts_name);
  s->chan_physical_num = r.U8();
  s->new_physical_chan = r.U8();
  s->frequency = r.U16();
  s->remote_control_key_id = r.U8();
  s->rate_type = r.U8();
  s->service_id = r.U16();
  s->service_type = r.U16();
  s->servicenamelen = r.U8();
  r.Copy(s->service_name, sizeof s->service_name);
  s->reserved77 = r.U8();
  s->original_network_id = r.U16();
  s->chan_3digit_num = r.U16();
  s->branch_num = r.U8();
  s->reserved83 = r.U8();
  s->ber_value = static_cast<int32_t>(r.U32());
  s->area_code = r.U16();
  r.Copy(s->reserved90, sizeof s->reserved90);
}

// Packs the records back to back, record i starting at ARIB_SERVICE_RECORD_SIZE * i, and writes
// them as one file. No record count is stored, so a load must come with a group of the same count
// to ask for the same length.
int Chan_Arib_SaveServiceListbyFN(const ServiceListGroup* group, int32_t index) {
  if (!ValidGroup(group, index)) return ARIB_SYS_INVALID_INDEX_NO;
  std::vector<uint8_t> data(size_t(ARIB_SERVICE_RECORD_SIZE) * group->count);
  for (uint16_t i = 0; i < group->count; i++)
    Arib_ServiceListInfoPack(&group->records[i], data.data() + size_t(ARIB_SERVICE_RECORD_SIZE) * i);
  return WriteFile("SaveServiceListbyFN", data.data(), static_cast<uint32_t>(data.size()), ListPath(index));
}

// All four writes are attempted even when an early one fails, so that one bad file does not cost
// the other copies. Success is reported only if all four succeeded.
int Chan_Arib_SaveServiceList(const ServiceListGroup* group) {
  const int list0 = Chan_Arib_SaveServiceListbyFN(group, 0);
  const int list1 = Chan_Arib_SaveServiceListbyFN(group, 1);
  BASE_LOG(2, "%sservicelistinfo00\n", kDir);
  const int info0 = WriteInfo(0);
  const int info1 = WriteInfo(1);
  if (list0 == ARIB_SUCCESS && list1 == ARIB_SUCCESS && info0 == ARIB_SUCCESS && info1 == ARIB_SUCCESS) {
    BASE_LOG(6, "SaveServiceList: The service list and information write OK !\n");
    return ARIB_SUCCESS;
  }
  BASE_LOG(2, "SaveServiceList: The service list write NG !\n");
  BASE_LOG(2, " Return code (list0=%ld, list1=%ld, info0=%ld, info1=%ld)\n", static_cast<long>(list0),
           static_cast<long>(list1), static_cast<long>(info0), static_cast<long>(info1));
  return ARIB_SYS_ERROR;
}

// Reads into a temporary buffer and unpacks only after the whole read has succeeded. A failed copy
// 0 therefore leaves the group's records untouched before copy 1 is tried.
int Chan_Arib_LoadServiceListbyFN(ServiceListGroup* group, int32_t index) {
  if (!ValidGroup(group, index)) return ARIB_SYS_INVALID_INDEX_NO;
  const std::string path = ListPath(index);
  std::vector<uint8_t> data(size_t(ARIB_SERVICE_RECORD_SIZE) * group->count);
  uint32_t length = static_cast<uint32_t>(data.size());
  BASE_LOG(6, "Read Service List\n");
  BASE_LOG(6, " Service list file name = %s\n", path.c_str());
  BASE_LOG(6, " Service list count     = %d\n", group->count);
  BASE_LOG(6, " Total read length      = %d\n", static_cast<int>(length));
  const int result = Arib_ComFileRead(data.data(), &length, path.c_str());
  if (result != ARIB_SUCCESS) return result;
  for (uint16_t i = 0; i < group->count; i++)
    Arib_ServiceListInfoUnpack(data.data() + size_t(ARIB_SERVICE_RECORD_SIZE) * i, &group->records[i]);
  return ARIB_SUCCESS;
}

// The dimensions and the records choose their copy independently, so dimensions from copy 1 may go
// with records from copy 0. The second parameter is ignored.
int Chan_Arib_LoadServiceList(ServiceListGroup* group, uint32_t) {
  if (!ValidGroup(group, 0)) return ARIB_SYS_INVALID_INDEX_NO;
  int result = ReadInfo(0, "main");
  if (result != ARIB_SUCCESS) result = ReadInfo(1, "sub");
  // Without dimensions from either copy the record files are not even opened, and the list ends up
  // empty.
  if (result == ARIB_SUCCESS) {
    result = Chan_Arib_LoadServiceListbyFN(group, 0);
    if (result == ARIB_SUCCESS) return ARIB_SUCCESS;
    BASE_LOG(6, "LoadServiceList: service list number 0 read error\n");
    result = Chan_Arib_LoadServiceListbyFN(group, 1);
    if (result == ARIB_SUCCESS) return ARIB_SUCCESS;
  }
  BASE_LOG(6, "LoadServiceList: service list or information read error !\n");
  ClearList(group);
  gPrePhyChanNo = 0;
  gPreMxVirChanNo = 0;
  // Here result is the code of the last read tried. A file that could not be opened counts as
  // success with an empty list, which is what a device with nothing saved yet gets; other errors
  // go back to the caller, also with the list emptied.
  return result == ARIB_FILE_OPEN_ERROR ? ARIB_SUCCESS : result;
}

// Only the two dimension files are deleted. That is enough to drop the stored list, because
// Chan_Arib_LoadServiceList does not look at the record files unless one dimension file can be
// read. The results of unlink are ignored, so files that are already gone do no harm.
int Chan_Arib_RmServicesInFlash(void) {
  ::unlink(plat::Path(InfoPath(0)).c_str());
  ::unlink(plat::Path(InfoPath(1)).c_str());
  Base_Sel().InitServiceList(nullptr);
  _si_Arib_SdtServiceLogoClean();
  return ARIB_SUCCESS;
}

}  // extern "C"

// Stops the build when a new field or padding changes the record's size, which is the moment to
// bring Pack, Unpack and the size constant into line. It compares sizes only and would not notice
// two fields that changed places.
static_assert(sizeof(ServiceListInfo) == ARIB_SERVICE_RECORD_SIZE, "the record lies in memory as it is stored");
