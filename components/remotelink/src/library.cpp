// libremotelink's class table and entry points: one class, TCEC.
#include "remotelink/cec_transport.h"
#include "tcec.h"

extern "C" ZUNO_EXPORT _ClassData2 _ComponentData[];
_ClassData2 _ComponentData[] = {
    ZUNO_CLASS_ENTRY(CLSID_TCEC, "zuno.TCEC", TCEC),
    ZUNO_CLASS_END(),
};

ZUNO_COMPONENT_LIBRARY(_ComponentData)

namespace {
// The FIFO's descriptors go with the library.
struct PipeCloser {
  ~PipeCloser() { MCUCloseCECTransPipe(); }
} s_pipeCloser;
}  // namespace
