// Keeps the database current while a BS/CS service is tuned: a new NIT version is compared with
// the backup table of its network (vanished services deleted, changed types taken over, new
// services added), names come from the actual SDT at once or from the other SDT of each pending TS
// afterwards, and a completed round is saved, the live table reloaded, and the toolkit told with
// event 81. Runs on the selection task.
#include <cstring>
#include <vector>

#include "aribsat_internal.h"
#include "corv_si.h"
#include "satellite_neighbours.h"

namespace {
[[maybe_unused]] const char kSatSource[] = "corv_aribsatupdate.cpp";

// Context that k_hash_table_foreach hands to CheckServiceStatus with every record. The walk only
// collects keys here, because the table must not lose entries while it is being walked.
struct NitUpdate {
  uint32_t network;
  AribSatUpdateList* list;
  std::vector<uint32_t> deletes;  // keys to remove once the walk is over
};

// Writes the backup table to its file first and then rebuilds the live table from that file; in
// the reverse order the live table would load the previous state. Both callers hold Sat_Mutex
// across the two steps.
void SaveAndReload(uint32_t network) {
  if (network == ARIB_SAT_BS) {
    Corv_Arib_Sat_SaveBSServicesBackUp();
    Corv_Arib_Sat_ReloadBSServices();
  } else {
    Corv_Arib_Sat_SaveCSServicesBackUp();
    Corv_Arib_Sat_ReloadCSServices();
  }
  SAT_LOG(2, "NOtify ttk to add service\n");
  Sat_NotifyServiceChange(1);
}

// Linear search for the first TS with this id. The result points into gAribSatNit, so it holds
// only while the NIT is unchanged; null means the NIT does not carry the TS.
const AribSatNitTs* NitTs(uint16_t tsid) {
  for (int32_t t = 0; t < gAribSatNit.ts_count; t++)
    if (gAribSatNit.ts[t].tsid == tsid) return &gAribSatNit.ts[t];
  return nullptr;
}

// The actual SDT's name of a service: true with the name copied (at most 20 bytes).
bool ActualName(uint16_t sid, uint8_t* name, uint8_t* length) {
  // With ARIB_SAT_NAME at 20 this makes 256 bytes, room for the largest length the 8-bit n can
  // report (255). The cut to 20 comes only after the call.
  uint8_t buffer[ARIB_SAT_NAME + 236] = {};
  uint8_t n = 0;
  if (!Corv_Base_SdtGetServiceNameFromActualSDT(sid, buffer, &n)) return false;
  if (n > ARIB_SAT_NAME) n = ARIB_SAT_NAME;
  // Clearing the whole field first keeps the tail of a longer old name from staying behind a
  // shorter new one. When the lookup fails, the function has returned already and the old name and
  // length stand.
  std::memset(name, 0, ARIB_SAT_NAME);
  std::memcpy(name, buffer, n);
  *length = n;
  return true;
}

// Judges one backup record against the NIT. Same type: nothing happens. Changed type: the record
// is updated in place, which is allowed during the walk because the key does not depend on the
// type. Gone from the NIT: its key is queued for removal.
void CheckServiceStatus(uint32_t key, AribSatService* r, NitUpdate* u) {
  // The CS table holds records of networks 6 and 7 together, while a NIT describes one network.
  // Without this test, a NIT of network 6 would get every service of network 7 deleted as
  // vanished.
  if (r->networkid != gAribSatNit.networkid) {
    SAT_LOG(5, "Arib_Sat_CheckServiceStatus NIT networkid:%d!, pserv->networkid:%d\n", gAribSatNit.networkid,
            r->networkid);
    return;
  }
  const AribSatNitTs* ts = NitTs(r->tsid);
  const AribSatNitService* found = nullptr;
  if (ts)
    for (int32_t s = 0; s < ts->service_count; s++)
      if (ts->services[s].service_id == r->serviceid) found = &ts->services[s];
  if (found) {
    if (found->service_type == r->servicetype) {
      SAT_LOG(5, "It's not update\n");
      return;
    }
    SAT_LOG(2, "Service tsid=0x%x,sid=0x%x type changed,org:%d,cur:%d\n", r->tsid, r->serviceid, r->servicetype,
            found->service_type);
    r->servicetype = found->service_type;
    // A name found at once only marks the list as changed, so that the round gets saved. Otherwise
    // the TS goes on the update list and the name is awaited from its SDT.
    if (ActualName(r->serviceid, r->servicename, &r->servicenamelen)) {
      SAT_LOG(2, "The changed service is in current actually SDT!\n");
      u->list->changed = 1;
    } else {
      SAT_LOG(2, "The changed service is not in current actually SDT!\n");
      u->list->version = gAribSatNit.version;
      arib_sat_InsterToUpdateList(u->list, r);
    }
    SAT_LOG(2, "Service type changed\n");
    return;
  }
  SAT_LOG(2, "NOt find service tsid=0x%x,sid=0x%x, DELETE IT\n", r->tsid, r->serviceid);
  if (ts && ts->service_count > 0) {
    // The TS is still there without this service: its other SDT tells the rest.
    u->list->version = gAribSatNit.version;
    arib_sat_InsterToUpdateList(u->list, r);
  }
  // The removal later goes by key alone, so the key must match the one computed from the record's
  // own ids. On a mismatch the record stays in the table.
  if (Arib_Sat_GetHashKey(r->tsid, r->serviceid) != key) {
    SAT_LOG(2, "Something error!!!\n");
    return;
  }
  u->deletes.push_back(key);
  u->list->changed = 1;
}

}  // namespace

extern "C" {

// Refills gAribSatSDT with the other SDT collected on this channel. The inner braces release
// Sat_Mutex before the filter is stopped, so the selection manager is not called with the mutex
// held.
int Arib_Sat_OSdtAnalize(uint32_t, uint8_t phyChan, uint8_t update) {
  {
    std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
    // Resets the entry count, so the table holds services of this collection only; SdtParse
    // appends and never starts over by itself.
    Arib_Sat_SdtInit();
    uint8_t buffer[SI_SECTION_MAX];
    // Section numbers are 8 bits wide, hence 256 tries. The first number without data ends the
    // loop. A section that SdtParse rejects adds no entries, and the loop goes on.
    for (int n = 0; n < 256; n++) {
      uint32_t size = 0;
      if (Corv_Si_Arib_GetSectionData(phyChan, SI_OTHER_SDT, n, buffer, sizeof buffer, &size) != 0) break;
      Arib_Sat_SdtParse(update, buffer, size);
    }
  }
  Corv_Base_SdtStopOSdt();
  return 0;
}

// Brings the backup table in line with the current NIT: type changes and deletions first, then
// names from the actual SDT, then new services. Returns 1 when a precondition fails, 0 when there
// is nothing to do for this NIT, and 600 after a full pass.
int Arib_Sat_BSCSNitServiceUpdate(uint32_t network) {
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  KHashTable* table = Sat_BackupTable(network);
  if (network != ARIB_SAT_BS && network != ARIB_SAT_CS) {
    SAT_LOG(2, "network error type=%d!\n", network);
    return 1;
  }
  SAT_LOG(2, network == ARIB_SAT_BS ? "In BS !\n" : "In CS !\n");
  if (!table) return 1;
  if (!gAribSatNit.valid) {
    SAT_LOG(2, "nit data not availiable!\n");
    return 1;
  }
  const bool bs = network == ARIB_SAT_BS;
  const uint8_t loaded = bs ? sBSLoaded : sCSLoaded;
  const uint8_t scanned = bs ? sBSScanned : sCSScanned;
  // Goes on only if the NIT belongs to the asked network type, the services are loaded and no scan
  // has just been done. Otherwise it leaves with the tables untouched.
  if (!Sat_NetworkOfType(network, gAribSatNit.networkid) || loaded != 1 || scanned != 0) {
    if (scanned)
      SAT_LOG(2, bs ? "A BS auto scan has just be done, not need to check NIT service update now!!!!\n"
                    : "A CS auto scan has just be done, not need to check NIT service update now!!!!\n");
    SAT_LOG(2, "Not need to do NIT service update for networkID:%d\n", gAribSatNit.networkid);
    return 0;
  }
  AribSatUpdateList* list = arib_sat_getupdateListForNIT(network, gAribSatNit.networkid);
  if (!list) {
    SAT_LOG(2, "Something wrong!!!\n");
    return 1;
  }
  NitUpdate u{network, list, {}};
  // A lambda without captures converts to the plain function pointer the table expects, so its
  // state has to travel through the user pointer, here &u.
  k_hash_table_foreach(
      table,
      [](kpointer key, kpointer value, kpointer user) {
        CheckServiceStatus(KPOINTER_TO_UINT(key), static_cast<AribSatService*>(value), static_cast<NitUpdate*>(user));
      },
      &u);
  SAT_LOG(2, "%d services need to be deleted!!\n", static_cast<int>(u.deletes.size()));
  for (uint32_t key : u.deletes) {
    // The record is fetched before the removal because its pointer is still needed afterwards to
    // give the atom back to the chunk. The counter follows the atoms and stops at zero.
    auto* r = static_cast<AribSatService*>(k_hash_table_lookup(table, KUINT_TO_POINTER(key)));
    if (!r) {
      SAT_LOG(2, "Something error!!!\n");
      continue;
    }
    k_hash_table_remove(table, KUINT_TO_POINTER(key));
    k_mem_chunk_free_atom(MemChunk_BSCS_backup, r);
    if (AribSat_BSCSChunkBackup > 0) AribSat_BSCSChunkBackup--;
  }
  SAT_LOG(2, "After delete, %d services need to be deleted!!\n", 0);

  // Names of the tuned TS from the actual SDT.
  uint16_t actual = 0;
  if (!Corv_Base_SdtGetTSIDForActualSDT(&actual)) {
    SAT_LOG(2, "Get TS ID for actual SDT fail!!!\n");
  } else {
    AribSatUpdateEntry* entry = nullptr;
    // Status 0 marks a TS that still waits for its SDT. Only such an entry is looked for, so a TS
    // already finished is not named again.
    for (int i = 0; i < list->count; i++)
      if (list->entries[i].status == 0 && list->entries[i].tsid == actual) entry = &list->entries[i];
    if (!entry) {
      SAT_LOG(2, "TS corresponding to current actual SDT has not updated!!!\n");
    } else {
      SAT_LOG(2, "Get Updated TS ID:0x%x, is for actual SDT!!\n", actual);
      SdtServiceNameEntry names[27];
      // Goes in as the capacity of names and comes back as the number filled in. The clamp below
      // keeps the loop inside the 27 elements whatever is reported.
      uint8_t n = 27;
      if (!Corv_Base_SdtGetServiceDescListForActualSDT(names, &n)) {
        SAT_LOG(2, "Get services from current actual SDT fail!!!\n");
      } else {
        if (n > 27) n = 27;
        for (uint8_t i = 0; i < n; i++) {
          auto* r = static_cast<AribSatService*>(
              k_hash_table_lookup(table, KUINT_TO_POINTER(Arib_Sat_GetHashKey(actual, names[i].service_id))));
          // A service in the SDT but not in the table is passed over here. If the NIT lists it,
          // the loop over new services below adds it and fetches its name itself.
          if (!r) {
            SAT_LOG(3, "Can't service:tsid=0x%x,sid=0x%x in Service list But in SDT\n", actual, names[i].service_id);
            continue;
          }
          SAT_LOG(3, "Find new for SDT!!!!service:tsid=0x%x,sid=0x%x\n", actual, names[i].service_id);
          const uint8_t len = names[i].service_name_len < ARIB_SAT_NAME ? names[i].service_name_len : ARIB_SAT_NAME;
          std::memset(r->servicename, 0, ARIB_SAT_NAME);
          std::memcpy(r->servicename, names[i].service_name, len);
          r->servicenamelen = len;
          r->valid |= ARIB_SAT_FROM_SDT;
        }
        // Finishes the entry: status 1 takes it out of the searches for pending TSs, and the
        // zeroed id no longer matches the TS.
        entry->status = 1;
        entry->tsid = 0;
      }
    }
  }

  // New services.
  bool named = false;
  for (int32_t t = 0; t < gAribSatNit.ts_count; t++) {
    const AribSatNitTs& ts = gAribSatNit.ts[t];
    for (int32_t s = 0; s < ts.service_count; s++) {
      const uint16_t sid = ts.services[s].service_id;
      // Known services are left alone. As each new record is inserted before the next lookup, a
      // service the NIT lists twice under one TS is added once.
      if (k_hash_table_lookup(table, KUINT_TO_POINTER(Arib_Sat_GetHashKey(ts.tsid, sid)))) continue;
      SAT_LOG(2, "Find new service!!!!networkid:%d, service:tsid=0x%x,sid=0x%x\n", gAribSatNit.networkid, ts.tsid, sid);
      // The atom comes zeroed, so fields the NIT cannot fill, such as the provider name, start out
      // empty.
      auto* r = static_cast<AribSatService*>(k_mem_chunk_alloc0_atom(MemChunk_BSCS_backup));
      if (!r) {
        SAT_LOG(2, "no mem for service Chunk,end!\n");
        break;
      }
      AribSat_BSCSChunkBackup++;
      r->networkid = gAribSatNit.networkid;
      r->tsid = ts.tsid;
      r->serviceid = sid;
      if (ts.phychan != 0) r->phychan = static_cast<uint8_t>(ts.phychan);
      r->orignetid = ts.orignetid;
      r->frequency = ts.frequency;
      r->servicetype = ts.services[s].service_type;
      std::memcpy(r->networkname, gAribSatNit.networkname, ARIB_SAT_NAME);
      r->networknamelen = gAribSatNit.networknamelen;
      r->valid |= ARIB_SAT_FROM_NIT;
      if (ActualName(sid, r->servicename, &r->servicenamelen)) {
        SAT_LOG(2, "The new service is in current actually SDT!!, length = %d\n", r->servicenamelen);
        r->valid |= ARIB_SAT_FROM_SDT;
        named = true;
      } else {
        SAT_LOG(2, "The new service is not in current actually SDT!\n");
        list->version = gAribSatNit.version;
        arib_sat_InsterToUpdateList(list, r);
      }
      // Insertion comes last: the call gets no key, so the record's TS and service ids have to be
      // set by now.
      Sat_InsertRecord(table, r);
    }
  }
  // While a TS is still pending, nothing is saved; the backup table carries the half-finished
  // round until Arib_Sat_BSCSSdtServiceUpdate completes it.
  if (arib_sat_HasUpdatedTS(list)) {
    SAT_LOG(2, "There is updated TS need to get corresponding SDT, so save the service list in SDT updated\n");
    return 600;
  }
  if (named || list->changed == 1) SaveAndReload(network);
  return 600;
}

// Applies the SDT entries in gAribSatSDT to the backup table, one pending TS per call. It needs an
// update list made valid by an earlier NIT pass, and saves only when the last pending TS is done.
int Arib_Sat_BSCSSdtServiceUpdate(uint32_t network) {
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  KHashTable* table = Sat_BackupTable(network);
  if (!table) {
    SAT_LOG(2, "network error type=%d!\n", network);
    return 1;
  }
  SAT_LOG(2, network == ARIB_SAT_BS ? "In BS !\n" : "In CS !\n");
  if (gAribSatSDTServiceEntry <= 0) {
    SAT_LOG(2, "Service Entry cournt is zero in SDT\n");
    return 1;
  }
  // The first entry stands for the whole table: its ids choose the update list and are compared
  // with the pending TS.
  const uint16_t sdt_tsid = gAribSatSDT[0].tsid;
  const uint16_t onid = gAribSatSDT[0].orignetid;
  SAT_LOG(2, "Update SDT for TSID:0x%x!!!\n", sdt_tsid);
  AribSatUpdateList* list = nullptr;
  if (!Sat_NetworkOfType(network, onid)) {
    SAT_LOG(2, "Invalid network_id:%d, but network_type is:%d\n", onid, network);
  } else {
    // BS has one list, CS one per network: id 6 takes sSatUpdateCS6, and any other id accepted for
    // CS takes sSatUpdateCS7.
    list = network == ARIB_SAT_BS ? &sSatUpdateBS : onid == 6 ? &sSatUpdateCS6 : &sSatUpdateCS7;
    if (list->valid != 1) {
      SAT_LOG(2, "Nit Not update Yet!!!\n");
      list = nullptr;
    }
  }
  if (!list) {
    SAT_LOG(2, "Can not get update list!!!\n");
    return 1;
  }
  AribSatUpdateEntry* entry = nullptr;
  for (int i = 0; i < list->count && !entry; i++)
    if (list->entries[i].status == 0) entry = &list->entries[i];
  if (!entry) {
    SAT_LOG(2, "There is not updated info!!!\n");
    return 1;
  }
  SAT_LOG(2, "Get Updated TS ID:0x%x\n", entry->tsid);
  // Only the first pending TS is accepted. If 0x4010 is pending first and the SDT is for 0x4011,
  // the call returns 0 and changes no record, even if 0x4011 is pending too.
  if (entry->tsid != sdt_tsid) {
    SAT_LOG(2, "UNWanted OSDT!!!\n");
    arib_sat_HasUpdatedTS(list);
    return 0;
  }
  SAT_LOG(2, "%d services in tsid:0x%x!!!\n", gAribSatSDTServiceEntry, sdt_tsid);
  for (int32_t i = 0; i < gAribSatSDTServiceEntry; i++) {
    const AribSatSdtEntry& e = gAribSatSDT[i];
    auto* r = static_cast<AribSatService*>(k_hash_table_lookup(table, KUINT_TO_POINTER(Arib_Sat_GetHashKey(e.tsid, e.serviceid))));
    if (!r) {
      SAT_LOG(3, "Can't networkid:%d, service:tsid=0x%x,sid=0x%x in Service list But in SDT\n", onid, e.tsid, e.serviceid);
      continue;
    }
    SAT_LOG(3, "Find new for SDT!!!!networkid:%d, service:tsid=0x%x,sid=0x%x\n", onid, e.tsid, e.serviceid);
    r->servicetype = e.servicetype;
    // Copies the full 20 bytes without clearing first: SdtParse zeroes each entry before filling
    // it, so the bytes after the name are zero and overwrite the old tail.
    std::memcpy(r->servicename, e.servicename, ARIB_SAT_NAME);
    std::memcpy(r->providername, e.providername, ARIB_SAT_NAME);
    r->servicenamelen = e.servicenamelen;
    r->providernamelen = e.providernamelen;
    r->valid |= ARIB_SAT_FROM_SDT;
  }
  entry->status = 1;
  entry->tsid = 0;
  if (arib_sat_HasUpdatedTS(list)) return 600;
  // Closes the round. With valid at 0, a further SDT is refused at the check above until the list
  // becomes valid again.
  list->done = 1;
  list->inserts = 0;
  list->valid = 0;
  list->count = 0;
  SAT_LOG(2, "All updated ts updated complete!!!\n");
  SaveAndReload(network);
  return 600;
}

}  // extern "C"
