// The AF9013 driver's tables.
#include "af901x_tables.h"

namespace {

// The lists keep the set's length and order. The rows given at each end, and the IF AGC limits the
// strength figure reads back, are the vendor's; the vendor's other rows are not known here and
// write 0 to a block of registers of their own, which the simulated chip takes as plain storage.
template <size_t N>
constexpr std::array<RegField, N> List(const RegField* head, size_t heads, const RegField* tail, size_t tails,
                                       uint16_t filler_base) {
  std::array<RegField, N> list{};
  size_t at = 0;
  for (size_t i = 0; i < heads; i++) list[at++] = head[i];
  for (uint16_t r = filler_base; at < N - tails; r++) list[at++] = RegField{r, 0, 8, 0x00, 0};
  for (size_t i = 0; i < tails; i++) list[at++] = tail[i];
  return list;
}

constexpr RegField kOfsmHead[] = {
    {0xD73A, 0, 8, 0xA1, 0}, {0xD73B, 0, 8, 0x1F, 0}, {0xD73C, 4, 4, 0x0A, 0},
    {0xD732, 3, 1, 0x00, 0}, {0xD731, 4, 2, 0x03, 0},
};
constexpr RegField kOfsmTail[] = {{0x9BBE, 0, 1, 0x01, 0}, {0x9BCC, 0, 1, 0x01, 0}, {0x9BB9, 0, 8, 0x00, 0}};

constexpr RegField kTunerHead[] = {
    {0x9BD5, 0, 8, 0x01, 0}, {0x9BD6, 0, 8, 0x02, 0}, {0xD1A0, 1, 1, 0x01, 0},
    {0xD00A, 0, 8, 0xF6, 0}, {0xD00B, 0, 2, 0x01, 0}, {0xD00C, 0, 8, 0x00, 0}, {0xD00D, 0, 2, 0x02, 0},
};
constexpr RegField kTunerTail[] = {{0x9BD7, 0, 8, 0x0A, 0}, {0x9BD8, 0, 8, 0x14, 0}, {0x9BD9, 0, 8, 0x08, 0}};

}  // namespace

const std::array<RegField, 114> ofsm_init = List<114>(kOfsmHead, 5, kOfsmTail, 3, 0xD740);
const std::array<RegField, 68> tuner_init = List<68>(kTunerHead, 7, kTunerTail, 3, 0xD0A0);

const CfoeRow kCfoeTable[12] = {
    {20480, 6, {2, 0xAD, 0xB6, 0xDC}, 0x156DB6E, 0xAB7313, 0xAB6DB7, 0xAB685C, 0x55B6DC},
    {20480, 7, {3, 0x20, 0x00, 0x01}, 0x1900000, 0xC80640, 0xC80000, 0xC7F9C0, 0x640000},
    {20480, 8, {3, 0x92, 0x49, 0x26}, 0x1C92493, 0xE4996E, 0xE49249, 0xE48B25, 0x724925},
    {25000, 6, {2, 0x31, 0xBC, 0xB5}, 0x118DE5B, 0x8C7391, 0x8C6F2D, 0x8C6ACA, 0x463797},
    {25000, 7, {2, 0x8F, 0x5C, 0x29}, 0x147AE14, 0xA3DC29, 0xA3D70A, 0xA3D1EC, 0x51EB85},
    {25000, 8, {2, 0xEC, 0xFB, 0x9D}, 0x1767DCE, 0xBB44C1, 0xBB3EE7, 0xBB390D, 0x5D9F74},
    {28000, 6, {1, 0xF5, 0x8D, 0x10}, 0x0FAC688, 0x7D672F, 0x7D6344, 0x7D5F59, 0x3EB1A2},
    {28000, 7, {2, 0x49, 0x24, 0x92}, 0x1249249, 0x924DB7, 0x924925, 0x924492, 0x492492},
    {28000, 8, {2, 0x9C, 0xBC, 0x15}, 0x14E5E0A, 0xA7343F, 0xA72F05, 0xA729CC, 0x539783},
    {28800, 6, {1, 0xE7, 0x9E, 0x7A}, 0x0F3CF3D, 0x79EB6E, 0x79E79E, 0x79E3CF, 0x3CF3CF},
    {28800, 7, {2, 0x38, 0xE3, 0x8E}, 0x11C71C7, 0x8E3D55, 0x8E38E4, 0x8E3472, 0x471C72},
    {28800, 8, {2, 0x8A, 0x28, 0xA3}, 0x1451451, 0xA28F3D, 0xA28A29, 0xA28514, 0x514514},
};

const int32_t RF_IF_X100[21] = {450, 450, 450, 450, 450, 450, 450, 450, 450, 450, 450,
                                450, 450, 450, 450, 450, 450, 450, 450, 450, 450};
const int32_t RF_LEVEL[21] = {0,   -5,  -10, -15, -20, -25, -30, -35, -40, -45, -50,
                              -55, -60, -65, -70, -75, -80, -85, -90, -95, -99};
