/*
 * Opens and closes GIF files through an installable reader and remembers failures that have no GIF
 * record to hold them. Each open puts a copy of the reader and the file handle into a heap record
 * that giflib carries as UserData. Input reads through that record, and closing uses it to close
 * the file before freeing it. The installed reader and the last error are shared by all files.
 */
#include "gif_compat.h"

#include <cstdio>
#include <cstdlib>

namespace gifcompat {

namespace {

ImageReader g_reader;
bool g_reader_set = false;
int g_last_error = 0;

struct Source {
  ImageReader reader;
  void* handle;
};

int Input(GifFileType* gif, GifByteType* buffer, int length) {
  if (length <= 0) return 0;
  Source* source = static_cast<Source*>(gif->UserData);
  return static_cast<int>(source->reader.Read(buffer, 1, static_cast<size_t>(length), source->handle));
}

}  // namespace

void SetReadProcHandle(const ImageReader* reader) {
  if (!reader) return;
  g_reader = *reader;
  g_reader_set = true;
}

GifFileType* DGifOpenFileName(const char* name) {
  if (!g_reader_set) SetReadProcHandle(&decoder_reader);
  void* handle = name ? g_reader.Open(name, "rb") : nullptr;
  if (!handle) {
    g_last_error = D_GIF_ERR_OPEN_FAILED;
    return nullptr;
  }
  Source* source = static_cast<Source*>(std::malloc(sizeof(Source)));
  if (!source) {
    g_reader.Close(handle);
    g_last_error = D_GIF_ERR_NOT_ENOUGH_MEM;
    return nullptr;
  }
  // An open file keeps its own copy, so installing another reader later does not change how it is
  // read or closed.
  source->reader = g_reader;
  source->handle = handle;
  int error = 0;
  GifFileType* gif = DGifOpen(source, Input, &error);
  if (!gif) {
    g_reader.Close(handle);
    std::free(source);
    g_last_error = error;
    return nullptr;
  }
  return gif;
}

int DGifCloseFile(GifFileType* gif) {
  if (!gif) return GIF_ERROR;
  // Fetched first, because the record is gone once giflib has closed it.
  Source* source = static_cast<Source*>(gif->UserData);
  int error = 0;
  const int result = ::DGifCloseFile(gif, &error);  // frees gif whatever the result
  if (source) {
    source->reader.Close(source->handle);
    std::free(source);
  }
  if (result != GIF_OK) g_last_error = error;
  return result;
}

int GifLastError(const GifFileType* gif) { return gif ? gif->Error : g_last_error; }

void PrintGifError(const GifFileType* gif) {
  const int error = GifLastError(gif);
  const char* text = GifErrorString(error);
  std::fprintf(stderr, "GIF-LIB error: %s.\n", text ? text : "Undefined error");
}

}  // namespace gifcompat
