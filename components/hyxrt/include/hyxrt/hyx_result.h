// Result codes of the component framework and of every component.
//
// A ZuResult is a 32-bit value: negative (bit 31 set) is a failure, anything else a success.
// ZU_FALSE (1) is a success that answers no. The threads, mutexes and library loader of the run
// time return ZU_OK and ZU_E_FAIL in the same sense.
#pragma once

#include <stdint.h>

typedef int32_t ZuResult;

#define ZU_OK ((ZuResult)0)
#define ZU_FALSE ((ZuResult)1)
#define ZU_E_NOTIMPL ((ZuResult)0x80004001u)
#define ZU_E_NOINTERFACE ((ZuResult)0x80004002u)
#define ZU_E_POINTER ((ZuResult)0x80004003u)
#define ZU_E_FAIL ((ZuResult)0x80004005u)
#define ZU_E_NOAGGREGATION ((ZuResult)0x80040110u)
#define ZU_E_CLASSNOTAVAILABLE ((ZuResult)0x80040111u)
#define ZU_E_CLASSNOTREG ((ZuResult)0x80040154u)
#define ZU_E_OUTOFMEMORY ((ZuResult)0x8007000Eu)
#define ZU_E_INVALIDARG ((ZuResult)0x80070057u)

#define ZU_SUCCEEDED(r) ((ZuResult)(r) >= 0)
#define ZU_FAILED(r) ((ZuResult)(r) < 0)
