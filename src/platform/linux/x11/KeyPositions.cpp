#include "platform/linux/x11/KeyPositions.h"

#include <X11/keysym.h>

#include <cctype>

#include "platform/EventPosterPort.h"

namespace nuvrel::x11 {
namespace {

using F = std::uint64_t;
constexpr F kShift = EventFlags::shift, kControl = EventFlags::control,
            kOption = EventFlags::option, kCommand = EventFlags::command;

constexpr KeyPosition kPositions[] = {
    {0, "AC01", XK_a, 0},
    {1, "AC02", XK_s, 0},
    {2, "AC03", XK_d, 0},
    {3, "AC04", XK_f, 0},
    {4, "AC06", XK_h, 0},
    {5, "AC05", XK_g, 0},
    {6, "AB01", XK_z, 0},
    {7, "AB02", XK_x, 0},
    {8, "AB03", XK_c, 0},
    {9, "AB04", XK_v, 0},
    {11, "AB05", XK_b, 0},
    {12, "AD01", XK_q, 0},
    {13, "AD02", XK_w, 0},
    {14, "AD03", XK_e, 0},
    {15, "AD04", XK_r, 0},
    {16, "AD06", XK_y, 0},
    {17, "AD05", XK_t, 0},
    {18, "AE01", XK_1, 0},
    {19, "AE02", XK_2, 0},
    {20, "AE03", XK_3, 0},
    {21, "AE04", XK_4, 0},
    {22, "AE06", XK_6, 0},
    {23, "AE05", XK_5, 0},
    {24, "AE12", XK_equal, 0},
    {25, "AE09", XK_9, 0},
    {26, "AE07", XK_7, 0},
    {27, "AE11", XK_minus, 0},
    {28, "AE08", XK_8, 0},
    {29, "AE10", XK_0, 0},
    {30, "AD12", XK_bracketright, 0},
    {31, "AD09", XK_o, 0},
    {32, "AD07", XK_u, 0},
    {33, "AD11", XK_bracketleft, 0},
    {34, "AD08", XK_i, 0},
    {35, "AD10", XK_p, 0},
    {36, "RTRN", XK_Return, 0},
    {37, "AC09", XK_l, 0},
    {38, "AC07", XK_j, 0},
    {39, "AC11", XK_apostrophe, 0},
    {40, "AC08", XK_k, 0},
    {41, "AC10", XK_semicolon, 0},
    {42, "BKSL", XK_backslash, 0},
    {43, "AB08", XK_comma, 0},
    {44, "AB10", XK_slash, 0},
    {45, "AB06", XK_n, 0},
    {46, "AB07", XK_m, 0},
    {47, "AB09", XK_period, 0},
    {48, "TAB", XK_Tab, 0},
    {49, "SPCE", XK_space, 0},
    {50, "TLDE", XK_grave, 0},
    {51, "BKSP", XK_BackSpace, 0},
    {53, "ESC", XK_Escape, 0},
    {54, "RWIN", XK_Super_R, kCommand},
    {55, "LWIN", XK_Super_L, kCommand},
    {56, "LFSH", XK_Shift_L, kShift},
    {57, "CAPS", XK_Caps_Lock, 0},
    {58, "LALT", XK_Alt_L, kOption},
    {59, "LCTL", XK_Control_L, kControl},
    {60, "RTSH", XK_Shift_R, kShift},
    {61, "RALT", XK_Alt_R, kOption},
    {62, "RCTL", XK_Control_R, kControl},
    {96, "FK05", XK_F5, 0},
    {97, "FK06", XK_F6, 0},
    {98, "FK07", XK_F7, 0},
    {99, "FK03", XK_F3, 0},
    {100, "FK08", XK_F8, 0},
    {101, "FK09", XK_F9, 0},
    {103, "FK11", XK_F11, 0},
    {109, "FK10", XK_F10, 0},
    {111, "FK12", XK_F12, 0},
    {115, "HOME", XK_Home, 0},
    {116, "PGUP", XK_Prior, 0},
    {117, "DELE", XK_Delete, 0},
    {118, "FK04", XK_F4, 0},
    {119, "END", XK_End, 0},
    {120, "FK02", XK_F2, 0},
    {121, "PGDN", XK_Next, 0},
    {122, "FK01", XK_F1, 0},
    {123, "LEFT", XK_Left, 0},
    {124, "RGHT", XK_Right, 0},
    {125, "DOWN", XK_Down, 0},
    {126, "UP", XK_Up, 0},
    {76, "KPEN", XK_KP_Enter, 0},
};

}  // namespace

const KeyPosition* keyPositionForCode(std::uint16_t code) {
    for (const auto& p : kPositions) {
        if (p.code == code) return &p;
    }
    return nullptr;
}

const KeyPosition* keyPositionForXkbName(std::string_view name) {
    for (const auto& p : kPositions) {
        if (name == p.xkbName) return &p;
    }
    return nullptr;
}

const KeyPosition* keyPositionForKeysym(unsigned long keysym) {
    // Some layouts put Meta or ISO_Level3_Shift where Alt sits; they hold the same position.
    if (keysym == XK_Meta_L) keysym = XK_Alt_L;
    if (keysym == XK_Meta_R || keysym == XK_ISO_Level3_Shift) keysym = XK_Alt_R;
    if (keysym < 0x100) keysym = static_cast<unsigned long>(std::tolower(static_cast<int>(keysym)));
    for (const auto& p : kPositions) {
        if (p.keysym == keysym) return &p;
    }
    return nullptr;
}

}  // namespace nuvrel::x11
