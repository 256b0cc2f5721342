// Renders a small frame offscreen through the engine's OpenGLContext (no display needed) and
// writes it as a PNG file: a colour gradient and a ring of quads, drawn with the fixed-function
// pipeline of the compatibility profile into a framebuffer object.
//
//   qx_demo out.png

#define GL_GLEXT_PROTOTYPES 1
#include "engine/OpenGLContext.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 270;

// The frame lock, taken the way the plug-in takes it.
class FrameLock {
public:
  explicit FrameLock(OpenGLContext& context) : m_Context(context) {
    m_Held = m_Context.makeCurrent() == 0 && m_Context.lockFrame();
  }
  ~FrameLock() {
    if (m_Held)
      m_Context.releaseFrame();
    m_Context.releaseCurrent();
  }
  bool held() const { return m_Held; }

private:
  OpenGLContext& m_Context;
  bool m_Held = false;
};

// A colour texture with its framebuffer.
class Target {
public:
  Target(int width, int height) {
    glGenTextures(1, &m_Texture);
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &m_Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Texture, 0);
  }
  ~Target() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_Framebuffer);
    glDeleteTextures(1, &m_Texture);
  }
  Target(Target const&) = delete;
  Target& operator=(Target const&) = delete;
  bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

private:
  GLuint m_Texture = 0;
  GLuint m_Framebuffer = 0;
};

void DrawFrame() {
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  // Background: one quad, a colour at each corner.
  glBegin(GL_QUADS);
  glColor3f(0.05f, 0.10f, 0.35f);
  glVertex2f(0, 0);
  glColor3f(0.55f, 0.05f, 0.45f);
  glVertex2f(kWidth, 0);
  glColor3f(0.95f, 0.60f, 0.15f);
  glVertex2f(kWidth, kHeight);
  glColor3f(0.10f, 0.55f, 0.60f);
  glVertex2f(0, kHeight);
  glEnd();

  // A ring of quads whose hue turns once around it.
  const float cx = kWidth * 0.5f, cy = kHeight * 0.5f, inner = 60, outer = 100;
  const int segments = 96;
  const float pi = 3.14159265f;
  glBegin(GL_QUADS);
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2 * pi * i / segments, a1 = 2 * pi * (i + 1) / segments;
    const float h = static_cast<float>(i) / segments * 2 * pi;
    glColor3f(0.5f + 0.5f * std::cos(h), 0.5f + 0.5f * std::cos(h - 2 * pi / 3), 0.5f + 0.5f * std::cos(h + 2 * pi / 3));
    glVertex2f(cx + inner * std::cos(a0), cy + inner * std::sin(a0));
    glVertex2f(cx + outer * std::cos(a0), cy + outer * std::sin(a0));
    glVertex2f(cx + outer * std::cos(a1), cy + outer * std::sin(a1));
    glVertex2f(cx + inner * std::cos(a1), cy + inner * std::sin(a1));
  }
  glEnd();
}

bool WritePng(char const* path, std::vector<unsigned char> const& rgba) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGBA;
  // GL's rows run bottom-up: a negative stride turns them over.
  const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
  if (!png_image_write_to_file(&image, path, 0, rgba.data(), stride, nullptr)) {
    std::fprintf(stderr, "qx_demo: cannot write %s: %s\n", path, image.message);
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qx_demo OUTPUT.png\n");
    return 2;
  }
  try {
    OpenGLContext context;
    context.init(true);
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    {
      FrameLock lock(context);
      if (!lock.held()) {
        std::fprintf(stderr, "qx_demo: the frame lock could not be taken\n");
        return 1;
      }
      std::printf("OpenGL %s (%s)\n", glGetString(GL_VERSION), glGetString(GL_RENDERER));
      Target target(kWidth, kHeight);
      if (!target.complete()) {
        std::fprintf(stderr, "qx_demo: the framebuffer is incomplete\n");
        return 1;
      }
      DrawFrame();
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    context.release();
    return WritePng(argv[1], pixels) ? 0 : 1;
  } catch (OpenGLFault const& fault) {
    std::fprintf(stderr, "qx_demo: no OpenGL context (fault %d)\n", fault.code());
    return 1;
  }
}
