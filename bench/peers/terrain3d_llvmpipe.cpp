// Mesa's llvmpipe (OpenGL through EGL without a window) drawing the 3-D terrain frame of
// frame_inputs.h as the engine's device does: 1920 x 1080 with a 16-bit depth buffer, the
// 40,050-vertex terrain in 149 triangle strips, lit by one directional light (ambient, diffuse,
// specular with the local viewer), draped with the 3840 x 2160 texture (linear filtering, no mip
// levels), then the translucent lit ball; glFinish ends each frame. llvmpipe's threads follow
// LP_NUM_THREADS. Prints the median milliseconds of a frame and the mean processor milliseconds
// of a frame (all threads):
//   peer_llvmpipe_3d [frames, default 10] [picture.ppm]
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <time.h>
#include <vector>

#include "platform/gfx/math.h"

#include "tests/platform/gfx/terrain_scene.h"

#include "bench/peers/frame_inputs.h"

namespace {

// Sums the time of all threads of the process, so the difference of two readings can exceed the
// wall time between them. Seconds count 1e3 and nanoseconds 1/1e6: 2 s and 500,000,000 ns give
// 2500.
double processMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool makeContext()
{
    // An extension entry point has to be looked up at run time; when the lookup gives null, the
    // default display is asked for instead.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay
        ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
        : eglGetDisplay(EGL_DEFAULT_DISPLAY);
    // eglBindAPI must come before eglCreateContext: EGL starts out bound to OpenGL ES, and the
    // context would then be of that kind.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
        return false;
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        return false;
    // The drawing in main uses matrix stacks, fixed lighting and client arrays, which a core
    // profile does not have.
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    // Current without any surface, the context has no default framebuffer to draw into, so main
    // must bind a framebuffer object of its own first.
    return context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
}

// A triangle list with 16-bit indices, so 2 + (stacks - 1) * slices vertices must not exceed
// 65,536; 20 x 20 makes 382 vertices and 2,280 indices.
struct Sphere {
    std::vector<gfx::Vertex> vertices;
    std::vector<GLushort> indices;
};

// The ball's sphere as the engine's mesh makes it: poles and rings, slices x stacks.
Sphere sphere(int slices, int stacks)
{
    Sphere s;
    const float pi = 3.14159265358979f;
    s.vertices.push_back({{0, 0, 1}, {0, 0, 1}, 0, 0});
    // Rings run from 1 to stacks - 1, because each pole is one vertex stored outside this loop.
    for (int i = 1; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const float phi = pi * i / stacks, theta = 2 * pi * j / slices;
            // On a unit sphere the position is also the normal, so n is stored as both; the radius
            // comes from the scale set when drawing.
            gfx::Vec3 n{std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
            s.vertices.push_back({n, n, 0, 0});
        }
    // Taken before the push, the size is the index the south pole is about to get: 1 + 19 * 20 =
    // 381 for 20 x 20.
    const GLushort south = static_cast<GLushort>(s.vertices.size());
    s.vertices.push_back({{0, 0, -1}, {0, 0, -1}, 0, 0});
    // Index 0 is the north pole, hence the 1 and rings counted from 1. The remainder closes the
    // seam: with 20 slices ring(1, 20) is ring(1, 0), vertex 1, and ring(2, 3) is 24.
    auto ring = [slices](int i, int j) { return static_cast<GLushort>(1 + (i - 1) * slices + (j % slices)); };
    for (int j = 0; j < slices; ++j)
        s.indices.insert(s.indices.end(), {0, ring(1, j + 1), ring(1, j)});
    for (int i = 1; i < stacks - 1; ++i)
        for (int j = 0; j < slices; ++j) {
            s.indices.insert(s.indices.end(), {ring(i, j), ring(i, j + 1), ring(i + 1, j)});
            s.indices.insert(s.indices.end(), {ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)});
        }
    // The ring's two vertices come in the opposite order to the north cap's, which keeps the
    // winding the same seen from outside.
    for (int j = 0; j < slices; ++j)
        s.indices.insert(s.indices.end(), {south, ring(stacks - 1, j), ring(stacks - 1, j + 1)});
    return s;
}

void pointArrays(const gfx::Vertex* v)
{
    // GL keeps these pointers and reads the vertices at the draw call, so the vector must neither
    // be resized nor destroyed in between.
    glVertexPointer(3, GL_FLOAT, sizeof(gfx::Vertex), &v->position);
    glNormalPointer(GL_FLOAT, sizeof(gfx::Vertex), &v->normal);
    glTexCoordPointer(2, GL_FLOAT, sizeof(gfx::Vertex), &v->u);
}

void material(GLenum which, float r, float g, float b, float a)
{
    const GLfloat value[4] = {r, g, b, a};
    glMaterialfv(GL_FRONT_AND_BACK, which, value);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace peers;
    // Text that is no number reads as 0 and is raised to 1, so the mean at the end never divides
    // by zero.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!makeContext()) {
        std::fprintf(stderr, "no OpenGL context through EGL\n");
        return 1;
    }
    const int W = kFrameWidth, H = kFrameHeight;
    GLuint framebuffer, colour, depth;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, W, H);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "framebuffer incomplete\n");
        return 1;
    }
    glViewport(0, 0, W, H);

    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<uint32_t> texels = tilePixels(kTerrainTextureWidth, kTerrainTextureHeight, 3);
    // GL_BGRA with bytes matches 32-bit words of the form 0xAARRGGBB on a little-endian processor.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTerrainTextureWidth, kTerrainTextureHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
        texels.data());
    // The default minifying filter wants mip levels; with level 0 alone the texture would be
    // incomplete and the terrain would be drawn without it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    gfx::test::TerrainScene scene;
    scene.columns = kTerrainColumns;
    scene.rows = kTerrainRows;
    // Each strip takes two vertices a column and there is one strip fewer than rows, so strips
    // share no vertices.
    std::vector<gfx::Vertex> terrain(2 * static_cast<size_t>(scene.columns) * (scene.rows - 1));
    const float east0 = 500000, north0 = 5000000;
    gfx::test::fillTerrainGrid(terrain.data(), scene, W, H, east0, north0, terrainHeight);
    scene.target = {east0 + W / 2.0f, north0 - H / 2.0f, 300};
    gfx::test::placeCamera(scene, 527.5f);
    const float n = 10, aspect = static_cast<float>(W) / H;
    const Sphere ball = sphere(20, 20);

    // Positions near 500,000 lose their metres in single precision: like the engine's device the
    // view is applied in double precision, here by moving the terrain to the target first.
    for (gfx::Vertex& v : terrain)
        v.position = v.position - scene.target;
    // Eye and target are shifted by the same amount as the terrain, which puts the target at the
    // origin. Near 5,000,000 neighbouring floats are 0.5 apart, so unshifted northings would snap
    // to half metres.
    const gfx::Matrix view = gfx::Matrix::lookAtRH(scene.eye - scene.target, {0, 0, 0}, scene.up);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // The ball's scale of 8 would shrink its transformed normals to an eighth and darken it;
    // normalizing restores their length.
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    // The specular part is added after texturing, so a highlight is not multiplied by the texel.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    const GLfloat ambient[4] = {0x78 / 255.0f, 0x78 / 255.0f, 0x78 / 255.0f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const gfx::Vec3 toLight = gfx::normalize({-0.5f, 0.5f, 0.5f});
    const GLfloat white[4] = {1, 1, 1, 1};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);

    auto draw = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The near plane lies at n * aspect, as far away as the picture's half width there, so the
        // view spans 90 degrees across and about 59 degrees from top to bottom.
        glFrustum(-n * aspect, n * aspect, -n, n, n * aspect, 5000);
        glMatrixMode(GL_MODELVIEW);
        // GL reads the sixteen floats column by column, so passing the matrix untransposed relies
        // on its translation lying in the last four.
        glLoadMatrixf(&view.m[0][0]);
        const GLfloat lightPosition[4] = {toLight.x, toLight.y, toLight.z, 0};
        // GL transforms the position by the modelview matrix of this moment, so the view must
        // already be loaded. The fourth component 0 makes it a direction.
        glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, white);

        material(GL_AMBIENT, 1, 1, 1, 1);
        material(GL_DIFFUSE, 1, 1, 1, 1);
        material(GL_SPECULAR, 0, 0, 0, 0);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        pointArrays(terrain.data());
        // Separate calls keep a triangle from joining the end of one strip to the start of the
        // next. With 100 columns strip 2 would start at vertex 400.
        for (int strip = 0; strip + 1 < scene.rows; ++strip)
            glDrawArrays(GL_TRIANGLE_STRIP, 2 * scene.columns * strip, 2 * scene.columns);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);

        material(GL_AMBIENT, 0, 0, 1, 0.6f);
        // The lit alpha comes from the diffuse material: 0.6 of the ball is mixed with 0.4 of what
        // lies behind it.
        material(GL_DIFFUSE, 0, 0, 1, 0.6f);
        material(GL_SPECULAR, 0.8f, 0.8f, 0.8f, 0.8f);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20);
        // Blending needs the terrain's colours in place, so the ball comes second; it is turned
        // off again for the next frame's terrain.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The scale multiplies the view matrix, which the next frame reloads, so it does not build
        // up. The ball stays at the origin, the camera's target.
        glScalef(8, 8, 8);
        pointArrays(ball.vertices.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(ball.indices.size()), GL_UNSIGNED_SHORT, ball.indices.data());
        glDisable(GL_BLEND);
        // Without this wait the call could return with drawing still pending, and the clocks would
        // miss it.
        glFinish();
    };

    // The processor time of the frames (every thread of the process) beside the wall clock:
    // steadier on a busy machine, where the wall clock also counts the waits for a core.
    bool warm = false;
    double processorMs = 0;
    const double median = medianMilliseconds(frames, [&] {
        const double start = processMilliseconds();
        draw();
        // The first call sets warm without adding to the sum, which keeps one-time start-up work
        // out of the mean.
        if (warm)
            processorMs += processMilliseconds() - start;
        warm = true;
    });
    if (argc > 2) {
        std::vector<unsigned char> rgb(static_cast<size_t>(W) * H * 3);
        // Rows are written without padding, as the buffer is sized; the default alignment of 4
        // would pad a width whose row bytes are no multiple of 4.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        if (FILE* out = std::fopen(argv[2], "wb")) {
            std::fprintf(out, "P6\n%d %d\n255\n", W, H);
            // GL's row 0 is the bottom of the picture while a PPM starts at the top, so rows go
            // out in reverse.
            for (int y = H - 1; y >= 0; --y)
                std::fwrite(rgb.data() + static_cast<size_t>(y) * W * 3, 1, static_cast<size_t>(W) * 3, out);
            std::fclose(out);
        }
    }
    // Dividing by frames counts on medianMilliseconds making one call more than that, the first
    // one left out of the sum.
    std::printf("%.3f %.3f\n", median, processorMs / frames);
    // GL keeps an error until it is asked for, so a failed call further up still turns the exit
    // status to 1, after the figures are printed.
    return glGetError() == GL_NO_ERROR ? 0 : 1;
}
