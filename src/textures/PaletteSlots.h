#pragma once
// The game's fixed table of palette slots. Before every save of the texture index, palette i
// takes slot i mod 98: its handle goes into the top 12 bits of the mip word of every texture
// record that uses the palette, and the slot's second word is stored in the palette record. So
// palettes 98 and above share slots with the first ones; the level verification reports palette
// use against these 98 slots. Slots 74 and 75 carry the same handle, as the game's table has it.

#include <array>
#include <cstdint>

namespace pondrel {

struct PaletteSlot {
    std::uint32_t handle;      // only the top 12 bits are used
    std::uint32_t secondWord;  // stored as the palette record's slot word
};

inline constexpr std::size_t kPaletteSlotCount = 98;

inline constexpr std::array<PaletteSlot, kPaletteSlotCount> PaletteSlots{{
    {0x07600000, 0x0000D0A7},  // 0
    {0x09500000, 0x00DD311F},  // 1
    {0x0B100000, 0x03D7372F},  // 2
    {0x10400000, 0x02512587},  // 3
    {0x15100000, 0x0257E51F},  // 4
    {0x17900000, 0x0345E713},  // 5
    {0x18D00000, 0x0151F3DF},  // 6
    {0x1AC00000, 0x031B77EB},  // 7
    {0x1C500000, 0x00C7A0EB},  // 8
    {0x1FC00000, 0x03FD7677},  // 9
    {0x20000000, 0x0368D403},  // 10
    {0x23300000, 0x025D36BB},  // 11
    {0x25400000, 0x01C0B167},  // 12
    {0x28200000, 0x0203E667},  // 13
    {0x31600000, 0x035D258F},  // 14
    {0x33900000, 0x010CA183},  // 15
    {0x3BF00000, 0x021BF77B},  // 16
    {0x3E500000, 0x0220B717},  // 17
    {0x3F800000, 0x026A371F},  // 18
    {0x41800000, 0x012FA6E3},  // 19
    {0x47000000, 0x001BB4F3},  // 20
    {0x47300000, 0x00487497},  // 21
    {0x48600000, 0x0050B493},  // 22
    {0x49000000, 0x03DBE3C3},  // 23
    {0x49700000, 0x004A1417},  // 24
    {0x4B800000, 0x02D3819B},  // 25
    {0x4C100000, 0x03937393},  // 26
    {0x51000000, 0x0167479B},  // 27
    {0x57600000, 0x027641DF},  // 28
    {0x58100000, 0x01E786CB},  // 29
    {0x59100000, 0x00D984A7},  // 30
    {0x59A00000, 0x012277AB},  // 31
    {0x5A100000, 0x020FE15B},  // 32
    {0x5B100000, 0x025FC1CB},  // 33
    {0x5E300000, 0x00F8F4E7},  // 34
    {0x60400000, 0x0200E2E3},  // 35
    {0x62000000, 0x02C29333},  // 36
    {0x6CD00000, 0x026E0217},  // 37
    {0x6F800000, 0x005AA6EB},  // 38
    {0x70C00000, 0x025E43F7},  // 39
    {0x71200000, 0x0035077F},  // 40
    {0x72100000, 0x032AF183},  // 41
    {0x74600000, 0x00136707},  // 42
    {0x75300000, 0x001DA7CF},  // 43
    {0x79400000, 0x012C05CB},  // 44
    {0x7C400000, 0x03323197},  // 45
    {0x7F000000, 0x03B250C3},  // 46
    {0x7F100000, 0x036EA18B},  // 47
    {0x81700000, 0x028E2D23},  // 48
    {0x83200000, 0x02DAFD7F},  // 49
    {0x83300000, 0x03A81F7B},  // 50
    {0x84600000, 0x00AAE9FB},  // 51
    {0x8A400000, 0x01EDFB87},  // 52
    {0x8FB00000, 0x03624E77},  // 53
    {0x95D00000, 0x03E7FE6B},  // 54
    {0x99300000, 0x0278ED8B},  // 55
    {0x9B800000, 0x014B5B77},  // 56
    {0xA1B00000, 0x008D3B3B},  // 57
    {0xA5600000, 0x0019DABF},  // 58
    {0xA6600000, 0x0077BA33},  // 59
    {0xABC00000, 0x0262DEA3},  // 60
    {0xAD400000, 0x010CC807},  // 61
    {0xADA00000, 0x0297CF3F},  // 62
    {0xAFB00000, 0x03BF6DEF},  // 63
    {0xB5400000, 0x00A01A0F},  // 64
    {0xBBD00000, 0x0158C9C7},  // 65
    {0xBDB00000, 0x022F9F1F},  // 66
    {0xBE900000, 0x03C8BCC3},  // 67
    {0xBFC00000, 0x009E1ADB},  // 68
    {0xC3E00000, 0x03A89BF3},  // 69
    {0xC5900000, 0x00513CC7},  // 70
    {0xC7000000, 0x001B9CDB},  // 71
    {0xC8C00000, 0x00E38DC7},  // 72
    {0xCD300000, 0x03585A3F},  // 73
    {0xCE100000, 0x02EB093B},  // 74
    {0xCE100000, 0x03B15BDF},  // 75
    {0xD3600000, 0x03787BBB},  // 76
    {0xD8000000, 0x03374BA3},  // 77
    {0xD8A00000, 0x03163B9B},  // 78
    {0xD9F00000, 0x03E8FAB3},  // 79
    {0xDEE00000, 0x00425D37},  // 80
    {0xDF200000, 0x031A0BCB},  // 81
    {0xE1800000, 0x024CCA4F},  // 82
    {0xE4F00000, 0x021D5A2B},  // 83
    {0xE7D00000, 0x01727CE7},  // 84
    {0xEB200000, 0x00338E5B},  // 85
    {0xEF800000, 0x03828973},  // 86
    {0xF0100000, 0x0378E91F},  // 87
    {0xF1700000, 0x02E9FA3B},  // 88
    {0xF2600000, 0x00013F1B},  // 89
    {0xF3E00000, 0x01276D1F},  // 90
    {0xF4E00000, 0x03AD687B},  // 91
    {0xF5000000, 0x028A3A7B},  // 92
    {0xF7400000, 0x00140F53},  // 93
    {0xF8F00000, 0x0323A967},  // 94
    {0xF9B00000, 0x00CD8E8F},  // 95
    {0xFBF00000, 0x03F398C7},  // 96
    {0xFD400000, 0x00083FFB},  // 97
}};

}  // namespace pondrel
