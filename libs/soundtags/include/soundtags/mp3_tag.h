/*
 * libsoundtags: what the media player shows of an MP3 file: the ID3v2 tag at the start, the ID3v1
 * tag at the end, and from the first MPEG audio frame the kind of file (constant bit rate, or
 * variable with a Xing or VBRI header), the number of frames, the bit rate and the duration of a
 * frame, from which the play time at a file position follows.
 *
 * One file at a time, from Corv_Soundtags_MP3_Open to Corv_Soundtags_MP3_Close; not reentrant.
 */
#ifndef SOUNDTAGS_MP3_TAG_H
#define SOUNDTAGS_MP3_TAG_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One ID3v2 frame. */
typedef struct MP3TagFrame {
  char id[8];   /* up to four characters and a terminating zero */
  uint8_t* data; /* `length` bytes of the frame's content; null when it could not be allocated */
  int length;
  struct MP3TagFrame* next;
} MP3TagFrame;

/* An MPEG audio frame header unpacked. */
typedef struct FrameHeadInfo {
  uint8_t MpegVersion;     /* 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1 */
  uint8_t Layer;           /* 1 Layer III, 2 Layer II, 3 Layer I */
  uint8_t Protection;
  uint8_t BitrateIndex;
  uint8_t SampleRateIndex;
  uint8_t Padding;
  uint8_t ChannelMode;     /* 3 mono */
} FrameHeadInfo;

typedef struct MP3VbrInfo {
  int flags;            /* the Xing flags byte; 0 for VBRI */
  unsigned int bytes;
  unsigned int frames;
  uint8_t* toc;         /* 100 bytes, or null */
} MP3VbrInfo;

typedef struct MP3CbrInfo {
  FrameHeadInfo head;   /* of the first frame */
  int bitRate;          /* kbit/s */
  int frameSize;        /* bytes; -1 when it cannot be computed */
} MP3CbrInfo;

enum { MP3_FRAME_CBR = 0, MP3_FRAME_XING = 1, MP3_FRAME_VBRI = 2 };

typedef struct MP3FileInfo {
  unsigned int frameCount;
  int frameDuration;    /* microseconds */
  int firstFrame;       /* file offset of the first frame header */
  unsigned int dataSize;
  int frameType;        /* MP3_FRAME_ */
  int bitRate;          /* kbit/s for constant bit rate, else 0 */
  MP3VbrInfo* pVbrInfo; /* types 1 and 2 */
  MP3CbrInfo* pCbrInfo; /* type 0 */
  uint8_t MpegVersion;
  uint8_t Layer;
} MP3FileInfo;

/* 0 when the file was examined; 1 on any failure (nothing stays allocated). */
int Corv_Soundtags_MP3_Open(const char* path);
/* Stores the open file's information (null when none) and returns 0; 2 for a null argument. */
int Corv_Soundtags_MP3_GetFileInfo(MP3FileInfo** ppFileInfo);
/* "T3V1": the 128 bytes of the ID3v1 tag; otherwise the first ID3v2 frame with that id. Null when
 * there is none. */
uint8_t* Corv_Soundtags_MP3_GetTagInfo(const char* pTagName, int* pTagLen);
/* Writes "T3V1" (when there is an ID3v1 tag) and the ID3v2 frame ids into `tags`, whose capacity is
 * *count: 0 with *count set to the number written, or 3 when the array filled up. */
int Corv_Soundtags_MP3_GetTags(char (*tags)[5], uint8_t* count);
/* Play time in milliseconds at a byte position of the file; 0 when no file is open. */
unsigned int Corv_Soundtags_MP3_TimeToPlay(unsigned int position);
int Corv_Soundtags_MP3_Close(void);

/* 2 for a VBRI header, 1 for a Xing header, 0 otherwise; -1 when the frame cannot be read. */
int MP3_CheckFrameType(FILE* file, const FrameHeadInfo* head, int offset, int size);

#ifdef __cplusplus
}
#endif

#endif /* SOUNDTAGS_MP3_TAG_H */
