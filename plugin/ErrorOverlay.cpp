#include "plugin/ErrorOverlay.h"

#include "engine/RenderTarget.h"
#include "engine/Utils.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace
{

// Rows of the overlay font, as Utils::DrawText lays them out.
constexpr int kLineHeight = 16;
constexpr int kLeftMargin = 4;

} // namespace

bool DrawErrorOverlay(RenderTarget& target, std::string const& text)
{
    if (text.empty() || !target.isUsable() || target.m_Width == 0 || target.m_Height == 0)
        return false;

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // DrawText lays rows out with y pointing up, the first at the top, while the host shows
    // framebuffer row 0 as its top row. A projection with y = height on row 0 puts the text upright
    // in the host's top-left corner.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, double(target.m_Width), double(target.m_Height), 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    target.set(nullptr);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // Whatever the frame held before, the host sees the text alone.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    // White has the same bytes in every channel order the frame may hold.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Utils::DrawText(kLeftMargin, 0, int(target.m_Height) / kLineHeight, text);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    return true;
}
