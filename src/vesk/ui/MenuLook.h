#pragma once

#include "VeskLookAndFeel.h"

namespace vesk
{
/** The look of the editor and its popup menus: warm, semi-transparent menu panels. */
class MenuLook : public VeskLookAndFeel
{
public:
    MenuLook();
};
}
