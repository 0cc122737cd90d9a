// The giflib 4 calls of the GIF decoder, over giflib 5.
//
//  - giflib 4 read files through a reader installed with _gifSetReadProcHandle before
//    DGifOpenFileName; giflib 5 opens by name only with fopen, so the file is opened here through
//    the reader record and handed to DGifOpen with a read callback;
//  - DGifCloseFile takes an error out-argument since 5.1 (and frees the record even on failure);
//  - GifLastError and PrintGifError are gone: errors live in each file's record (Error) and
//    GifErrorString names them. Open and close failures, which leave no record, are kept here.
#pragma once

#include <gif_lib.h>

#include "raster/image_decoder.h"

namespace gifcompat {

// The reader later opens read through (a copy of the record is taken at each open).
void SetReadProcHandle(const ImageReader* reader);

// Null on failure (GifLastError() tells why).
GifFileType* DGifOpenFileName(const char* name);

// Closes the GIF record and the file under it: GIF_OK or GIF_ERROR.
int DGifCloseFile(GifFileType* gif);

// The error of the file's last failing call, or of the last failed open or close (gif null).
int GifLastError(const GifFileType* gif = nullptr);

// Writes the error's text to standard error.
void PrintGifError(const GifFileType* gif = nullptr);

}  // namespace gifcompat
