#pragma once

namespace vesk
{
/**
    A window's content drawn at an interface size of the user's choice (the editor at 0.75 to 2): the kit's
    messages and questions over it, or over anything inside it, are drawn at that size too.
*/
class ScaledInterface
{
public:
    virtual ~ScaledInterface() = default;

    /** The size the interface is drawn at, 1 for its design size. */
    virtual float interfaceScale() const = 0;
};
}
