/*
 * Brackets a document load with the host's loading status and turns scenario steps into single
 * calls of the system, voting, network and dial-up functions. The status is tied to an object's
 * life, so the scope that holds the object decides when it ends. A step is matched by its name and
 * argument count together, and the host's answer goes back as text. No state is kept here between
 * calls.
 */
#include "engine_line.h"

#include "slim_dtv_peer.h"

namespace bmlengine {

LoadingStatus::LoadingStatus() { dtvSystem_EnterStatusPeer(SLIM_DTV_SYSTEMSTATUS_LOADINGDOCUMENT); }
// Runs on every way out of the scope, early returns included, so each enter gets its leave.
LoadingStatus::~LoadingStatus() { dtvSystem_LeaveStatusPeer(SLIM_DTV_SYSTEMSTATUS_LOADINGDOCUMENT); }

bool RunLineStep(const std::string& call, const std::vector<std::string>& args, const std::vector<int32_t>& n,
                 std::string* result) {
  const size_t arity = args.size();
  if (call == "dtvSystem_NotifyErrorPeer" && arity == 1) {
    *result = std::to_string(dtvSystem_NotifyErrorPeer(n[0]));
  } else if (call == "dtvSystem_EnterStatusPeer" && arity == 1) {
    *result = std::to_string(dtvSystem_EnterStatusPeer(n[0]));
  } else if (call == "dtvSystem_LeaveStatusPeer" && arity == 1) {
    *result = std::to_string(dtvSystem_LeaveStatusPeer(n[0]));
  } else if (call == "dtvVote_ConnectPeer" && arity == 1) {
    *result = std::to_string(dtvVote_ConnectPeer(args[0].c_str()));
  } else if (call == "dtvVote_IsConnectedPeer" && arity == 0) {
    *result = std::to_string(dtvVote_IsConnectedPeer());
  } else if (call == "dtvVote_DisconnectPeer" && arity == 0) {
    *result = std::to_string(dtvVote_DisconnectPeer());
  } else if (call == "dtvNet_IsIPConnectedPeer" && arity == 0) {
    *result = std::to_string(dtvNet_IsIPConnectedPeer());
  } else if (call == "dtvNet_GetConnectionTypePeer" && arity == 0) {
    uint32_t type = 0;
    const int32_t r = dtvNet_GetConnectionTypePeer(&type);
    *result = r == 2 ? std::to_string(type) : std::to_string(r);
  } else if (call == "dtvPPP_GetStatusPeer" && arity == 0) {
    *result = std::to_string(dtvPPP_GetStatusPeer());
  } else if (call == "dtvPPP_DisconnectPeer" && arity == 0) {
    *result = std::to_string(dtvPPP_DisconnectPeer());
  } else {
    return false;
  }
  return true;
}

}  // namespace bmlengine
