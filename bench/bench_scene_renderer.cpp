// Frame times of the 3D renderer beside Mesa's software rasteriser (OSMesa, llvmpipe) on the
// same scene: a generated bumpy torus of 100,000 triangles lit by one spot light, drawn
// with a depth buffer and four samples per pixel at 960×540 and 1920×1080.
//
// Both sides draw the same triangles (back faces culled) with the same per-pixel lighting
// (Lambert and a Blinn-Phong highlight inside a spot cone, encoded for display) into 8-bit
// RGBA in memory: ours through Renderer::snapshotAtTime into a new buffer each frame;
// OSMesa into a four-sample framebuffer, resolved into its image buffer and finished. Each
// side runs in a process of its own pinned to the same cores (default 0,1), with as many
// threads as cores (LP_NUM_THREADS for llvmpipe), after a warm-up frame; the drawn pixels
// of both are counted, as a check that they draw the same.
//
// Usage: bench_scene_renderer [--cpus LIST] [--frames N]
//   internal: bench_scene_renderer --child ours|osmesa --width W --height H --frames N

#include "ProcessBench.h"

#include "platform/image/PixelBuffer.h"
#include "platform/scene/Renderer.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

// Runs one scene through two renderers in separate processes and compares their frame times.
// Started without --child, main calls measure once for each side and size; measure launches this
// same program again under taskset, and that child ends up in runOurs or runOsmesa. The children
// report through key=value lines on standard output, which measure parses into a Result. The
// constants here, torus() and kTilt feed both sides, so a change to them keeps the scenes alike,
// whereas the camera, light and shading are set up separately in each run function and must be
// changed in both.
constexpr int kRings = 250, kSides = 200; // 2 · 250 · 200 = 100,000 triangles
const Vector3 kEye(0, 0, 7);
const Vector3 kSpot(2.5, 3, 6);
// runOurs hands over the whole angle as it is, while runOsmesa halves it before taking the cosine,
// because its shader measures the angle from the cone's axis.
constexpr double kSpotAngle = 50; // whole cone, degrees
constexpr float kDiffuse[3] = {0.8f, 0.45f, 0.25f}, kSpecular[3] = {0.5f, 0.5f, 0.5f};
constexpr float kShininess = 32;

// A torus with bumps on its surface, tilted towards the camera; smooth normals.
GeometryRef torus()
{
    // Only positions are filled in. The normals that runOsmesa uploads are read back from the
    // finished geometry, not computed here.
    GeometrySources s;
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSides; ++j) {
            const double u = 2 * std::numbers::pi * i / kRings, v = 2 * std::numbers::pi * j / kSides;
            // The bump frequencies 9 and 7 are whole numbers, so the surface meets itself without
            // a step where u and v wrap round. The tube radius stays between 0.64 and 0.76, so no
            // point lies farther than 2.76 from the origin.
            const double r = 0.7 + 0.06 * std::sin(9 * u) * std::sin(7 * v);
            const Vector3 p((2 + r * std::cos(v)) * std::cos(u), (2 + r * std::cos(v)) * std::sin(u), r * std::sin(v));
            s.positions.insert(s.positions.end(), {float(p.x), float(p.y), float(p.z)});
        }
    std::vector<GeometryElement> elements(1);
    auto &idx = elements[0].indices;
    // Vertex number of ring i and side j, in the order the loops above appended them. The
    // remainders join the last ring and side to the first: at(249, 199) is 49,999, and at(250,
    // 200) is 0 again, so the seam needs no duplicate vertices.
    const auto at = [](int i, int j) { return uint32_t((i % kRings) * kSides + (j % kSides)); };
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSides; ++j)
            idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    GeometryRef g = Geometry::geometryWithSources(std::move(s), std::move(elements));
    auto m = Material::material();
    m->diffuse = Color(kDiffuse[0], kDiffuse[1], kDiffuse[2]);
    m->specular = Color(kSpecular[0], kSpecular[1], kSpecular[2]);
    m->shininess = kShininess;
    g->materials = {m};
    return g;
}

// Shared by the node's orientation in runOurs and the model matrix in runOsmesa, so that both
// sides cover the same pixels.
const Quaternion kTilt = Quaternion::withEulerAngles({-0.9, 0.3, 0});

struct Result {
    procbench::Measure measure;
    long drawn = 0;
};

// The key must stay the one measure looks up. Error messages go to standard error, which keeps
// them out of the parsed text.
void printDrawn(long drawn)
{
    std::printf("drawn=%ld\n", drawn);
}

// Builds the scene as nodes (torus, spot light, camera), times the snapshots and then counts the
// covered pixels of the last one, outside the timed part.
int runOurs(int width, int height, int frames, int threads)
{
    auto scene = Scene::scene();
    NodeRef object = Node::nodeWithGeometry(torus());
    object->setOrientation(kTilt);
    scene->rootNode()->addChildNode(object);
    NodeRef spot = Node::node();
    auto light = Light::light();
    light->type = Light::Type::Spot;
    light->spotOuterAngle = kSpotAngle;
    spot->setLight(light);
    spot->setPosition(kSpot);
    // Turns -z onto the line from the light to the origin. The spotDirection uniform in runOsmesa
    // follows the same line, so the two have to move together.
    spot->setOrientation(Quaternion::turning({0, 0, -1}, -kSpot));
    scene->rootNode()->addChildNode(spot);
    NodeRef view = Node::node();
    view->setCamera(Camera::camera());
    // The same planes as in runOsmesa's projection. With the eye 7 from the origin and the torus
    // within 2.76 of it, depths lie between about 4.2 and 9.8, well inside 1 to 20. No field of
    // view is set here, so the camera's default has to agree with the 60 degrees used there.
    view->camera()->zNear = 1, view->camera()->zFar = 20;
    view->setPosition(kEye);
    Renderer renderer(scene, {{QStringLiteral("OmbrelRenderThreadCount"), threads}});
    renderer.setPointOfView(view);
    // Kept outside the callback so that the last picture outlives the timing and can be counted.
    Image last;
    const int status = procbench::timeFrames(frames, [&](int) {
        last = renderer.snapshotAtTime(0, {double(width), double(height)}, Renderer::AntialiasingMode::Multisampling4X);
        return !last.isNull();
    });
    long drawn = 0;
    if (const PixelBufferRef b = last.pixelBuffer())
        for (int y = 0; y < b->height(); ++y)
            for (int x = 0; x < b->width(); ++x)
                drawn += static_cast<const uint8_t *>(b->baseAddress())[size_t(y) * b->bytesPerRow() + size_t(x) * 4 + 3] > 0;
    printDrawn(drawn);
    return status;
}

// Lighting is done in world space, where the eye and the spot are given, so the world position is
// passed on beside the clip position. mat3(model) is enough for the normals because the model
// matrix is a pure rotation.
const char *kVertexShader = R"(#version 130
in vec3 position;
in vec3 normal;
uniform mat4 model;
uniform mat4 viewProjection;
out vec3 world;
out vec3 surfaceNormal;
void main() {
    vec4 w = model * vec4(position, 1.0);
    world = w.xyz;
    surfaceNormal = mat3(model) * normal;
    gl_Position = viewProjection * w;
}
)";

// l points towards the light and spotDirection away from it, so c is the cosine of the angle off
// the axis. The light fades smoothly from the axis to the cone's edge: with cosOuter 0.906, c = 1
// gives strength 1, c = 0.953 gives f = 0.5 and strength 0.5, and c = 0.906 gives 0. Surfaces
// outside the cone or facing away come out black but with alpha 1, so they count as drawn.
const char *kFragmentShader = R"(#version 130
in vec3 world;
in vec3 surfaceNormal;
uniform vec3 eye, spotPosition, spotDirection, diffuse, specular;
uniform float shininess, cosOuter;
out vec4 colour;
void main() {
    vec3 n = normalize(surfaceNormal);
    vec3 l = normalize(spotPosition - world);
    vec3 lit = vec3(0.0);
    float c = -dot(l, spotDirection);
    float nl = dot(n, l);
    if (c > cosOuter && nl > 0.0) {
        float f = clamp((c - cosOuter) / (1.0 - cosOuter), 0.0, 1.0);
        float strength = f * f * (3.0 - 2.0 * f);
        vec3 h = normalize(l + normalize(eye - world));
        lit = strength * (diffuse * nl + specular * pow(max(dot(n, h), 0.0), shininess));
    }
    colour = vec4(pow(clamp(lit, 0.0, 1.0), vec3(1.0 / 2.4)), 1.0);
}
)";

// Mesa's own entry points: the program also links the system's GL dispatch library (for Qt),
// whose functions of the same names would look for a context of their own.
struct GL {
// Each member takes its type from the header's prototype of the same name and is looked up when a
// GL is constructed. A further GL function used below needs its own line here; called directly, it
// would go to the other library.
#define OMBREL_GL(name) decltype(&::name) name = reinterpret_cast<decltype(&::name)>(OSMesaGetProcAddress(#name));
    OMBREL_GL(glAttachShader)
    OMBREL_GL(glBindAttribLocation)
    OMBREL_GL(glBindBuffer)
    OMBREL_GL(glBindFramebuffer)
    OMBREL_GL(glBindRenderbuffer)
    OMBREL_GL(glBlitFramebuffer)
    OMBREL_GL(glBufferData)
    OMBREL_GL(glCheckFramebufferStatus)
    OMBREL_GL(glClear)
    OMBREL_GL(glClearColor)
    OMBREL_GL(glCompileShader)
    OMBREL_GL(glCreateProgram)
    OMBREL_GL(glCreateShader)
    OMBREL_GL(glDrawElements)
    OMBREL_GL(glEnable)
    OMBREL_GL(glEnableVertexAttribArray)
    OMBREL_GL(glFinish)
    OMBREL_GL(glFramebufferRenderbuffer)
    OMBREL_GL(glGenBuffers)
    OMBREL_GL(glGenFramebuffers)
    OMBREL_GL(glGenRenderbuffers)
    OMBREL_GL(glGetError)
    OMBREL_GL(glGetShaderInfoLog)
    OMBREL_GL(glGetShaderiv)
    OMBREL_GL(glGetString)
    OMBREL_GL(glGetUniformLocation)
    OMBREL_GL(glLinkProgram)
    OMBREL_GL(glRenderbufferStorageMultisample)
    OMBREL_GL(glShaderSource)
    OMBREL_GL(glUniform1f)
    OMBREL_GL(glUniform3f)
    OMBREL_GL(glUniformMatrix4fv)
    OMBREL_GL(glUseProgram)
    OMBREL_GL(glVertexAttribPointer)
    OMBREL_GL(glViewport)
#undef OMBREL_GL
};

// Compiles one stage. A compile error is printed with the driver's log, cut to the buffer's size,
// and the shader object is returned in either case.
GLuint shader(const GL &gl, GLenum type, const char *source)
{
    const GLuint s = gl.glCreateShader(type);
    gl.glShaderSource(s, 1, &source, nullptr);
    gl.glCompileShader(s);
    GLint ok = 0;
    gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2000];
        gl.glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader: %s\n", log);
    }
    return s;
}

// Sets up the same scene in plain GL, times draw, resolve and finish as one frame, then counts the
// covered pixels in the image buffer.
int runOsmesa(int width, int height, int frames)
{
    const int attributes[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24, OSMESA_PROFILE, OSMESA_COMPAT_PROFILE,
                              OSMESA_CONTEXT_MAJOR_VERSION, 3, OSMESA_CONTEXT_MINOR_VERSION, 0, 0};
    OSMesaContext context = OSMesaCreateContextAttribs(attributes, nullptr);
    // OSMesa draws straight into this memory, so the vector must keep its size and outlive the
    // context. Its rows are packed, four bytes a pixel.
    std::vector<uint8_t> image(size_t(width) * size_t(height) * 4);
    if (!context || !OSMesaMakeCurrent(context, image.data(), GL_UNSIGNED_BYTE, width, height)) {
        std::fprintf(stderr, "no OSMesa context\n");
        return 1;
    }
    const GL gl;
    // The same torus, tilted alike.
    const GeometryRef g = torus();
    const GeometrySources &s = g->sources();
    GLuint buffers[3];
    gl.glGenBuffers(3, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // Sizes are in bytes: the floats here and the 32-bit indices below take four each.
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.positions.size() * 4), s.positions.data(), GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.normals.size() * 4), s.normals.data(), GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    const auto &indices = g->elements().front().indices;
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);

    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader(gl, GL_VERTEX_SHADER, kVertexShader));
    gl.glAttachShader(program, shader(gl, GL_FRAGMENT_SHADER, kFragmentShader));
    // Locations take effect at linking, so they are bound before glLinkProgram. 0 and 1 are the
    // numbers the attribute pointers below use.
    gl.glBindAttribLocation(program, 0, "position");
    gl.glBindAttribLocation(program, 1, "normal");
    gl.glLinkProgram(program);
    gl.glUseProgram(program);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glEnableVertexAttribArray(0);
    // Takes its data from whichever buffer is bound to GL_ARRAY_BUFFER at this call, hence the
    // bind just before each pointer.
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);

    float model[16], viewProjection[16];
    const Matrix4 m = Matrix4::rotation(kTilt);
    Matrix4 view;
    // The view matrix is the inverse of the camera's placement, which is a plain shift: the camera
    // is not turned and looks along -z.
    Matrix4::translation(kEye).inverted(&view);
    // The cast keeps the aspect ratio from being an integer division: 960 / 540 must give 1.78,
    // not 1.
    const Matrix4 vp = Matrix4::perspective(std::numbers::pi / 3, double(width) / height, 1, 20) * view;
    for (size_t i = 0; i < 16; ++i)
        model[i] = float(m.m[i]), viewProjection[i] = float(vp.m[i]);
    // Must have unit length, since the shader takes its dot product with l as a cosine.
    const Vector3 direction = (-kSpot).normalized();
    // Uniforms go to the program in use, so these calls must follow glUseProgram. With GL_FALSE
    // the sixteen values are read column by column.
    gl.glUniformMatrix4fv(gl.glGetUniformLocation(program, "model"), 1, GL_FALSE, model);
    gl.glUniformMatrix4fv(gl.glGetUniformLocation(program, "viewProjection"), 1, GL_FALSE, viewProjection);
    gl.glUniform3f(gl.glGetUniformLocation(program, "eye"), float(kEye.x), float(kEye.y), float(kEye.z));
    gl.glUniform3f(gl.glGetUniformLocation(program, "spotPosition"), float(kSpot.x), float(kSpot.y), float(kSpot.z));
    gl.glUniform3f(gl.glGetUniformLocation(program, "spotDirection"), float(direction.x), float(direction.y), float(direction.z));
    gl.glUniform3f(gl.glGetUniformLocation(program, "diffuse"), kDiffuse[0], kDiffuse[1], kDiffuse[2]);
    gl.glUniform3f(gl.glGetUniformLocation(program, "specular"), kSpecular[0], kSpecular[1], kSpecular[2]);
    gl.glUniform1f(gl.glGetUniformLocation(program, "shininess"), kShininess);
    // Dividing by 360 rather than 180 halves the whole cone angle and turns it into radians in one
    // step: 50 degrees becomes 0.436, whose cosine is 0.906.
    gl.glUniform1f(gl.glGetUniformLocation(program, "cosOuter"), float(std::cos(kSpotAngle * std::numbers::pi / 360)));

    // Four samples per pixel, resolved into the image buffer.
    GLuint framebuffer, renderbuffers[2];
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glGenRenderbuffers(2, renderbuffers);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    // Colour and depth need the same number of samples, or the framebuffer is incomplete and the
    // check below ends the run.
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT24, width, height);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    if (const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER); status != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "no multisampled framebuffer (%x) on %s\n", status, gl.glGetString(GL_VERSION));
        return 1;
    }
    gl.glViewport(0, 0, width, height);
    gl.glEnable(GL_DEPTH_TEST);
    // GL's defaults cull back faces and take counter-clockwise as the front, which fits the order
    // of the indices from torus().
    gl.glEnable(GL_CULL_FACE);
    gl.glEnable(GL_MULTISAMPLE);
    // Alpha 0 marks the background. Covered samples write alpha 1, so after the resolve a pixel
    // with even one sample of four covered has alpha of about 64 and is counted.
    gl.glClearColor(0, 0, 0, 0);
    const int status = procbench::timeFrames(frames, [&](int) {
        // Needed in each frame, as the previous one left framebuffer 0 bound for drawing.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Copying from four samples to one averages them. Such a resolve requires source and
        // destination rectangles of equal size.
        gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Waits until the pixels are done, so that the measured time holds the whole frame and not
        // just the queuing of commands.
        gl.glFinish();
        // GL keeps an error until it is read, so the first frame also reports one raised by the
        // setup calls above.
        return gl.glGetError() == GL_NO_ERROR;
    });
    long drawn = 0;
    for (size_t i = 3; i < image.size(); i += 4)
        drawn += image[i] > 0;
    printDrawn(drawn);
    OSMesaDestroyContext(context);
    return status;
}

// Runs one side at one size in a pinned child and waits for it without a time limit. The core
// count reaches the child twice: as --threads, which runOurs uses, and as LP_NUM_THREADS for
// llvmpipe. A failed child has its error output passed on, and the caller judges the result with
// ok().
Result measure(const QString &cpus, const QString &side, int width, int height, int frames)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LP_NUM_THREADS"), QString::number(procbench::countCpus(cpus)));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, QCoreApplication::applicationFilePath(), QStringLiteral("--child"), side,
                                        QStringLiteral("--width"), QString::number(width), QStringLiteral("--height"),
                                        QString::number(height), QStringLiteral("--frames"), QString::number(frames),
                                        QStringLiteral("--threads"), QString::number(procbench::countCpus(cpus))});
    p.waitForFinished(-1);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(side), p.readAllStandardError().constData());
    return {{procbench::valueOf(out, QStringLiteral("frames")), procbench::valueOf(out, QStringLiteral("seconds")),
             procbench::valueOf(out, QStringLiteral("cpu"))},
            long(procbench::valueOf(out, QStringLiteral("drawn")))};
}

} // namespace

// Serves as both driver and child. In a child, any --child value other than "ours" selects OSMesa,
// and the exit code is the run's status. A --frames value that is zero, negative or not a number
// becomes 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int frames = std::max(1, procbench::option(args, QStringLiteral("--frames"), QStringLiteral("20")).toInt());
    const QString child = procbench::option(args, QStringLiteral("--child"), QString());
    if (!child.isEmpty()) {
        const int width = procbench::option(args, QStringLiteral("--width"), QStringLiteral("960")).toInt();
        const int height = procbench::option(args, QStringLiteral("--height"), QStringLiteral("540")).toInt();
        const int threads = procbench::option(args, QStringLiteral("--threads"), QStringLiteral("2")).toInt();
        return child == QLatin1String("ours") ? runOurs(width, height, frames, threads) : runOsmesa(width, height, frames);
    }
    const QString cpus = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0,1"));
    std::printf("100,000 triangles, one spot light, 4 samples; cores %s, %d frames; ms per frame (processor ms per frame)\n",
                qPrintable(cpus), frames);
    // The two sides run one after the other, so they never compete for the shared cores. If one
    // size fails, the other is still measured.
    for (const auto &[w, h] : {std::pair{960, 540}, std::pair{1920, 1080}}) {
        const Result ours = measure(cpus, QStringLiteral("ours"), w, h, frames);
        const Result theirs = measure(cpus, QStringLiteral("osmesa"), w, h, frames);
        if (!ours.measure.ok() || !theirs.measure.ok()) {
            std::printf("%dx%d measurement failed\n", w, h);
            continue;
        }
        // A ratio above 1 means ours is faster: 10 ms against 20 ms a frame is 100 / 50 fps,
        // printed as 2.00. The two pixel counts should be close; a large gap means the sides did
        // not draw the same picture and the times cannot be compared.
        std::printf("%4dx%-4d ours %7.2f (%7.2f)   OSMesa %7.2f (%7.2f)   fps ratio %.2f   drawn pixels %ld / %ld\n", w, h,
                    ours.measure.msPerFrame(), ours.measure.cpuMsPerFrame(), theirs.measure.msPerFrame(), theirs.measure.cpuMsPerFrame(),
                    ours.measure.fps() / theirs.measure.fps(), ours.drawn, theirs.drawn);
    }
    return 0;
}
