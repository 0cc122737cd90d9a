// The channel banner, the bar about the current channel or input (slot "DataBanner"): number,
// name and type of the channel, network, signal format, audio, rating, the present and following
// events with their contents, times and descriptions, the components, the current time, the one-
// and three-digit numbers, the input, the service logo mark and the flags of one-key sources,
// suffixes and overlapping numbers. The application class builds it with 0 items and answers the
// count, the values and the logo image (GetImage) itself; the set gives names, types and limits.
// "NextDescrption" is spelt as the UI description spells it.
#pragma once

#include "pelo_data/table_data_set.h"

class DBanner : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kLCN = 0,
    kChannelName = 1,
    kChannelType = 2,
    kNetworkName = 3,
    kSignalFormat = 4,
    kAudioChannel = 5,
    kRating = 6,
    kCurrentEvent = 7,
    kCurrentContent = 8,
    kCurrentEventTime = 9,
    kNextEvent = 10,
    kNextContent = 11,
    kNextEventTime = 12,
    kDescription = 13,
    kPrefName = 14,
    kMultiLangName = 15,
    kNextDescrption = 16,
    kDComponentVideo = 17,
    kDComponentAudio = 18,
    kDComponentSubtitle = 19,
    kSubtitleTeletext = 20,
    kRunningStatus = 21,
    kPageIndex = 22,
    kSIInfo = 23,
    kRawData = 24,
    kPosition = 25,
    kCurrentTime = 26,
    kOneNumChannel = 27,
    kThreeNumChannel = 28,
    kSource = 29,
    kChannelNum = 30,
    kServiceLogo = 31,
    kIsOneKeySource = 32,
    kChannelSuffix = 33,
    kOverlapChanNum = 34,
    kInputChannelNumIndex = 35,
  };

  // The item record: one member per stored field, in field order, named after the field; its
  // integers start at 0 and its texts empty, each of its field's maximum length + 1 characters.
  // Destroying it destroys the texts in reverse member order.
  struct DataItem {
    DataItem();
    int LCN = 0;
    peloxx::EncodedString ChannelName;
    peloxx::EncodedString ChannelType;
    peloxx::EncodedString NetworkName;
    peloxx::EncodedString SignalFormat;
    peloxx::EncodedString AudioChannel;
    peloxx::EncodedString Rating;
    peloxx::EncodedString CurrentEvent;
    peloxx::EncodedString CurrentContent;
    peloxx::EncodedString CurrentEventTime;
    peloxx::EncodedString NextEvent;
    peloxx::EncodedString NextContent;
    peloxx::EncodedString NextEventTime;
    peloxx::EncodedString Description;
    peloxx::EncodedString PrefName;
    peloxx::EncodedString MultiLangName;
    peloxx::EncodedString NextDescrption;
    peloxx::EncodedString DComponentVideo;
    peloxx::EncodedString DComponentAudio;
    peloxx::EncodedString DComponentSubtitle;
    peloxx::EncodedString SubtitleTeletext;
    peloxx::EncodedString RunningStatus;
    int PageIndex = 0;
    peloxx::EncodedString SIInfo;
    int RawData = 0;
    int Position = 0;
    peloxx::EncodedString CurrentTime;
    int OneNumChannel = 0;
    peloxx::EncodedString ThreeNumChannel;
    peloxx::EncodedString Source;
    peloxx::EncodedString ChannelNum;
    int ServiceLogo = 0;
    int IsOneKeySource = 0;
    int ChannelSuffix = 0;
    int OverlapChanNum = 0;
    int InputChannelNumIndex = 0;
  };

  DBanner(unsigned int itemCount, peloxx::IDataSlot* slot);

 protected:
  // The record of a valid item; null for a bad index (reported).
  DataItem* Item(int item) { return static_cast<DataItem*>(Record(item)); }
};
