// Logo lookup: the logo id of a service from the SDT's logo descriptors, and logo data from the CDT
// (logo types 0 to 5) or the SDT's simple logo (type 255), all kept by the base library.
#include "ttk_internal.h"
#include "ttk_section_internal.h"

namespace {
constexpr uint8_t kLastCdtLogoType = 5;
constexpr uint8_t kSdtSimpleLogo = 255;
constexpr uint32_t kUnsupportedLogoType = 2;
}  // namespace

extern "C" {

uint32_t Corv_Ttk_Logo_GetIdByServID(uint16_t service_id, uint16_t* logo_id) {
  TTK_LOG(5, "service_id is 0x%x\n", service_id);
  if (!logo_id) {
    TTK_LOG(-1, "logo_id is NULL\n");
    return TTK_FAIL;
  }
  if (Corv_Base_Arib_GetLogoId(service_id, logo_id) != 0) return TTK_OK;
  TTK_LOG(5, "can not get logo desc form SDT\n");
  return TTK_FAIL;
}

uint32_t Corv_Ttk_Logo_GetInfo(TTK_LogoRequest* request) {
  if (!request || !request->data) return TTK_FAIL;
  const uint8_t type = request->logo_type;
  if (type <= kLastCdtLogoType) return Corv_Base_CdtGetCdtLogoData(request, type) == 0 ? TTK_OK : TTK_FAIL;
  if (type == kSdtSimpleLogo) return Corv_Base_SdtGetSdtSimpleLogoData(request, type) != 0 ? TTK_OK : TTK_FAIL;
  return kUnsupportedLogoType;
}

}  // extern "C"
