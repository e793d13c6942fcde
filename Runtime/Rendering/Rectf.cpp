/*
 * Rounds the edges of a pixel rect, not its size: x 10.4 with width 20.3 gives x 10 and width 21.
 */
#include "Runtime/Rendering/Rectf.h"

#include <cmath>

RectInt RoundRectfToRectInt(const Rectf& rect)
{
    RectInt result;
    result.x = static_cast<int32_t>(std::floor(rect.x + 0.5f));
    result.y = static_cast<int32_t>(std::floor(rect.y + 0.5f));
    result.width = static_cast<int32_t>(std::trunc(rect.x + rect.width + 0.5f)) - result.x;
    result.height = static_cast<int32_t>(std::trunc(rect.y + rect.height + 0.5f)) - result.y;
    return result;
}
