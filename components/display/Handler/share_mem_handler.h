// The display-information publisher, "hyx.custom.sharememhandler": keeps the main and the sub
// picture's display information (signal, frame rate, progressive flag, totals and two
// picture-quality measurements) in one record block and announces each refresh with one byte on
// the FIFO "DisplayInfo" of the platform's private run folder. Messages: 3 clears the output's
// record, 7 refreshes it, 19 refreshes the main picture's.
#pragma once

#include <string>

#include "display/custom.h"
#include "display/quality.h"
#include "handler_common.h"
#include "zuno/zuno_obj_imp.h"

class TShareMemHandler : public ZunoObjRoot<ZunoMultiTM>,
                         public ZunoCoClass<TShareMemHandler>,
                         public TIEventHandler,
                         public TIShareMemHandler,
                         public TIModule {
 public:
  ZUNO_BEGIN_MAP(TShareMemHandler)
  ZUNO_INTERFACE_ENTRY(TIEventHandler)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(TIShareMemHandler)
  ZUNO_END_MAP()

  // The FIFO, in the platform's run folder (plat::RunDir()).
  static std::string FifoPath();

  TShareMemHandler();
  ~TShareMemHandler() override;  // closes both ends; the FIFO stays

  ZuResult ProcessEvent(TTMessage* message) override;
  _tagDisplayInfo* GetShareMemData() override { return m_DisplayInfo; }
  uint32_t UpdateShareMem(uint32_t timeoutMs) override;

  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override { return ZU_OK; }
  // No sub-modules: ZU_E_FAIL, *out untouched.
  ZuResult GetSubModule(const char*, uint32_t, void**) override { return ZU_E_FAIL; }
  // The picture-quality items Activate obtained (lent by their container; null when refused).
  TIPQDynam* SRESItem() const { return m_pSRES; }
  TIPQDynam* MpegNRItem() const { return m_pMpegNR; }

  // Creates the FIFO (mode 0600) if needed and opens its read end, then its write end, both
  // non-blocking; an end that is not our own FIFO of mode 0600 is refused (left at -1). 1.
  uint8_t InitShareMem();
  void UpdateShmemData(uint32_t window);
  void ClearShmemData(uint32_t window);

 private:
  _tagDisplayInfo m_DisplayInfo[2];
  int m_nFifoWrite = -1;
  int m_nFifoRead = -1;
  TIModuleService* m_pModuleService = nullptr;
  TIPQDynam* m_pSRES = nullptr;
  TIPQDynam* m_pMpegNR = nullptr;
};
