// The SI message queues: System V queues of one type word and 8 bytes of text.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cerrno>
#include <cstdio>

#include "platform/env.h"
#include "si_internal.h"

namespace {
const char kSiSource[] = "src/corv_simsg";
constexpr size_t kText = sizeof(SiMsg) - sizeof(long);
static_assert(kText == 8, "an SI message carries 8 bytes of text");
thread_local bool t_queue_gone = false;
}  // namespace

int Si_Arib_MsgQueueCreate(int key) {
  int qid = msgget(plat::IpcKey(key), IPC_CREAT | 0600);
  if (qid < 0) {
    SI_TRACE(2, "create SI message queue %d fail!\n", key);
    return -1;
  }
  // A queue left by an earlier run keeps its identity but not its permissions or its messages.
  struct msqid_ds ds;
  if (msgctl(qid, IPC_STAT, &ds) == 0 && (ds.msg_perm.mode & 0777) != 0600) {
    ds.msg_perm.mode = (ds.msg_perm.mode & ~0777u) | 0600;
    msgctl(qid, IPC_SET, &ds);
  }
  SiMsg msg;
  while (msgrcv(qid, &msg, kText, 0, IPC_NOWAIT) >= 0) {
  }
  return qid;
}

int Si_Arib_MsgSend(int qid, const SiMsg* msg) {
  if (msgsnd(qid, msg, kText, IPC_NOWAIT) != 0) {
    SI_TRACE(4, "send SI message error, type: %d\n", static_cast<int>(msg->type));
    return -1;
  }
  return 0;
}

int Si_Arib_MsgReceive(int qid, int, SiMsg* msg) {
  for (;;) {
    ssize_t n = msgrcv(qid, msg, kText, 0, 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    t_queue_gone = errno == EIDRM || errno == EINVAL;
    SI_TRACE(6, "receive SI message error!\n");
    return -1;
  }
}

bool Si_Arib_MsgQueueGone() { return t_queue_gone; }

int Si_Arib_MsgFlush(int qid, int type) {
  SiMsg msg;
  while (msgrcv(qid, &msg, kText, type, IPC_NOWAIT) >= 0) SI_TRACE(5, "flushmsg type=%d working!\n", type);
  SI_TRACE(5, "flushmsg type=%d done!\n", type);
  return 0;
}
