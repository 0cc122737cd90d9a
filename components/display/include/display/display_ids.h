// Class ids of libDisplay's components (its class table, in table order) and the interface ids
// of the display components. The object model loads libDisplay.so by file name for these classes.
#pragma once

#include <stdint.h>

// ------------------------------------------------------------------ classes (ProgID "zuno." + name)
#define CLSID_TVEXOAudio 0x000C000Cu
#define CLSID_Parvo 0x000C1000u
#define CLSID_THDMI 0x000C1001u
#define CLSID_THDScaler 0x000C1002u
#define CLSID_TPCScaler 0x000C1003u
#define CLSID_TVeltraPro 0x000C1004u
#define CLSID_TMUXMP 0x000C1005u
#define CLSID_TMUXPP 0x000C1007u
#define CLSID_THYXQuality 0x000C8015u
#define CLSID_TSourceManager 0x000C0001u
#define CLSID_HXDHandler 0x000C0002u
#define CLSID_TWSS 0x000C7001u
#define CLSID_TDeviceManager 0x000C1006u
#define CLSID_TImageController 0x000C000Bu
#define CLSID_THYXCustom 0x000C000Fu
#define CLSID_TVBICC 0x000CA000u
#define CLSID_TVBIVPS 0x000CA001u
#define CLSID_THYXVBI 0x000CA002u
#define CLSID_TVBITTX 0x000CA003u

// ------------------------------------------------------------------ interfaces
#define IID_TIDevice 0x000C1000u
#define IID_TIDeviceParvo 0x000C1001u
#define IID_TIDeviceHDMI 0x000C1002u
#define IID_TIDeviceHDScaler 0x000C1003u
#define IID_TIDevicePCScaler 0x000C1004u
#define IID_TIDeviceMPEG 0x000C1005u
#define IID_TIDeviceManager 0x000C2000u
#define IID_TISourceManager 0x000C0002u
#define IID_TIHXDHandler 0x000C0000u
#define IID_TIWSS 0x000C7000u
#define IID_TIImageController 0x000C000Au
#define IID_TIHYXVBI 0x000CA010u
#define IID_TIVBI 0x000CA012u
