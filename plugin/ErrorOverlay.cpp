#include "plugin/ErrorOverlay.h"

#include "engine/RenderTarget.h"
#include "engine/Utils.h"
#include "engine/OpenGL.h"

namespace
{

// Rows of the bitmap font, as Utils::DrawText lays them out.
constexpr int kLineHeight = 16;
constexpr int kLeftMargin = 4;

} // namespace

bool DrawErrorOverlay(RenderTarget& target, std::string const& text)
{
    if (text.empty() || !target.isUsable() || target.m_Width == 0 || target.m_Height == 0)
        return false;

    // Bitmap glyphs are drawn bottom-up in window coordinates, while the host shows framebuffer row 0
    // as its top row. So the text goes onto a canvas of its own in GL's orientation and is then copied
    // into the target upside down, which puts it upright and at the top for the host.
    RenderTarget canvas;
    if (!canvas.init(target.m_Width, target.m_Height, 8))
        return false;

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, double(canvas.m_Width), 0.0, double(canvas.m_Height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    canvas.set(nullptr);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    // White has the same bytes in every channel order the frame may hold.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    // DrawText sets the list base only when it has glyphs to draw: a base still at 0 afterwards
    // means no font was available (no display for the bitmap font).
    glListBase(0);
    Utils::DrawText(kLeftMargin, 0, int(canvas.m_Height) / kLineHeight, text);
    GLint listBase = 0;
    glGetIntegerv(GL_LIST_BASE, &listBase);
    bool const drawn = listBase != 0;
    if (drawn)
        canvas.blit(target, true, false);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    return drawn;
}
