// Single pictures: one coded picture (an I-frame in memory) shown through a video input stream of
// the second CPU's decoder, without a transport stream.
#include "streamhub_internal.h"

using namespace streamhub;

namespace {

const char* kSrc = "corv_streamhub_api";
const int kPictureBuffer = 4;

std::mutex g_picture_mutex;
Corv_Streamhub_Stream* g_picture = nullptr;  // at most one in the process

}  // namespace

namespace streamhub {

void ExitPicture() { Corv_Streamhub_VideoIFrameStop(0); }

}  // namespace streamhub

extern "C" {

int Corv_Streamhub_VideoIFrameDecodeStart(int handle, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> lock(g_picture_mutex);
  if (g_picture) {
    SH_TRACE(kSrc, -1, "-----------IFrame already started\n");
    Corv_Streamhub_StopVideo(handle);
    Corv_Streamhub_Stream_Free(g_picture);
    g_picture = nullptr;
  }
  Corv_Streamhub_StopVideo(handle);
  SleepMs(200);
  g_picture = Corv_Streamhub_Stream_VideoNew(kPictureBuffer);
  if (!g_picture) return 1;
  Corv_Streamhub_StartVideo(handle, STREAMHUB_TYPE_BROADCAST, 0);
  Corv_Streamhub_TimerSetSpeed(-1);
  SleepMs(200);
  for (int i = 0; i < 3; i++) {
    if (!Corv_Streamhub_Stream_Append(g_picture, data, length, 0, 0, 0))
      SH_TRACE(kSrc, -1, "the picture of %u bytes does not go into the video stream\n", length);
    Call("Streamhub_UpdateMfvdWp", {});
  }
  return 0;
}

int Corv_Streamhub_VideoIFrameStop(int handle) {
  std::lock_guard<std::mutex> lock(g_picture_mutex);
  if (!g_picture) return 0;
  Corv_Streamhub_StopVideo(handle);
  Corv_Streamhub_Stream_Free(g_picture);
  g_picture = nullptr;
  return 0;
}

}  // extern "C"
