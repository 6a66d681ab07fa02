// The GL 1.x subset the program calls, drawn with WebGL: immediate-mode
// points and lines batched into one draw per glBegin/glEnd, the matrix
// calls, point parameters and point sprites, GL_MODULATE texturing,
// textures with GLU's mipmap builder, and GLUT's wire teapot; and a lost
// WebGL context brought back. The arithmetic comes from fixed_function.h;
// this file only keeps the state and hands the results to WebGL.
//
// WebGL is reached through emscripten's emscripten_gl* aliases rather than
// the gl* names: the program's own GL 1.x entry points are defined here
// under those very names (glEnable, glBindTexture, ...), so the WebGL calls
// underneath need names of their own.
#include "web/gl/fixed_function.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glut.h>
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
void emscripten_glActiveTexture(GLenum);
void emscripten_glAttachShader(GLuint, GLuint);
void emscripten_glBindAttribLocation(GLuint, GLuint, const char*);
void emscripten_glBindBuffer(GLenum, GLuint);
void emscripten_glBindTexture(GLenum, GLuint);
void emscripten_glBlendFunc(GLenum, GLenum);
void emscripten_glBufferData(GLenum, GLsizeiptr, const void*, GLenum);
void emscripten_glClear(GLbitfield);
void emscripten_glCompileShader(GLuint);
GLuint emscripten_glCreateProgram();
GLuint emscripten_glCreateShader(GLenum);
void emscripten_glDeleteTextures(GLsizei, const GLuint*);
void emscripten_glDisable(GLenum);
void emscripten_glDrawArrays(GLenum, GLint, GLsizei);
void emscripten_glEnable(GLenum);
void emscripten_glEnableVertexAttribArray(GLuint);
void emscripten_glGenBuffers(GLsizei, GLuint*);
void emscripten_glGenTextures(GLsizei, GLuint*);
GLenum emscripten_glGetError();
void emscripten_glGetFloatv(GLenum, GLfloat*);
void emscripten_glGetIntegerv(GLenum, GLint*);
void emscripten_glGetProgramiv(GLuint, GLenum, GLint*);
void emscripten_glGetShaderiv(GLuint, GLenum, GLint*);
GLint emscripten_glGetUniformLocation(GLuint, const char*);
void emscripten_glLinkProgram(GLuint);
void emscripten_glPixelStorei(GLenum, GLint);
void emscripten_glShaderSource(GLuint, GLsizei, const char* const*, const GLint*);
void emscripten_glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
void emscripten_glTexParameteri(GLenum, GLenum, GLint);
void emscripten_glUniformMatrix4fv(GLint, GLsizei, GLboolean, const GLfloat*);
void emscripten_glUseProgram(GLuint);
void emscripten_glVertexAttribPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
void emscripten_glViewport(GLint, GLint, GLsizei, GLsizei);
}

// Whether the canvas got a WebGL context at all (the browser may refuse one).
EM_JS(int, webgl_context_exists, (), { return (typeof GLctx !== 'undefined' && GLctx) ? 1 : 0; });

// Canvas buffer pixels per CSS pixel: the page makes the buffer denser on a
// dense screen. Point sizes are reckoned in CSS pixels, the pixels the
// program's look was set in, and drawn that many times wider.
EM_JS(double, page_pixel_density, (), { return Module['pixelDensity'] || 1; });

using namespace fixed_function;

namespace {

// The largest point the layer draws, whatever more WebGL would allow. The
// program draws its sprites at the largest size there is, scaled down with
// distance, so the picture depends on this bound: browsers report anything
// from 64 to 8192 (1023 for Chromium's software WebGL), while Mesa, on which
// the native program's look was set, draws up to 255. Bounding it there gives
// the same picture in every browser that reaches it.
constexpr float LARGEST_POINT_SIZE = 255.0f;

// One vertex as the shaders take it: place, clamped colour with the fade
// applied, and the point's width in pixels.
constexpr int FLOATS_PER_VERTEX = 8;

const char* const VERTEX_SHADER = R"(
attribute vec3 position;
attribute vec4 colour;
attribute float size;
uniform mat4 transform;
varying vec4 vertex_colour;
void main() {
    gl_Position = transform * vec4(position, 1.0);
    gl_PointSize = size;
    vertex_colour = colour;
}
)";

// GL_MODULATE: the vertex colour, times a texel when texturing. Each kind
// of fragment colour (fixed_function.h) has a program of its own, so that
// the shader that fills the sprites does nothing else.
const char* const VERTEX_COLOUR_SHADER = R"(
precision mediump float;
varying vec4 vertex_colour;
void main() {
    gl_FragColor = vertex_colour;
}
)";

const char* const SPRITE_TEXEL_SHADER = R"(
precision mediump float;
uniform sampler2D sprite_texture;
varying vec4 vertex_colour;
void main() {
    gl_FragColor = vertex_colour * texture2D(sprite_texture, gl_PointCoord);
}
)";

const char* const CORNER_TEXEL_SHADER = R"(
precision mediump float;
uniform sampler2D sprite_texture;
varying vec4 vertex_colour;
void main() {
    gl_FragColor = vertex_colour * texture2D(sprite_texture, vec2(0.0));
}
)";

// In the order of FragmentColour.
const char* const FRAGMENT_SHADERS[] = {VERTEX_COLOUR_SHADER, SPRITE_TEXEL_SHADER, CORNER_TEXEL_SHADER};
constexpr int PROGRAM_COUNT = 3;

struct DrawProgram {
    GLuint name = 0;
    GLint transform_location = -1;
};

struct Layer {
    bool ready = false;
    bool context_lost = false;
    bool watching_context = false;
    DrawProgram programs[PROGRAM_COUNT];
    GLuint buffer = 0;
    float point_range[2] = {1.0f, 1.0f};
    GLint max_texture_size = 64;

    GLenum matrix_mode = GL_MODELVIEW;
    Matrix4 modelview = identity_matrix();
    Matrix4 projection = identity_matrix();

    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool texturing = false;
    bool point_sprites = false;
    bool coord_replace = false;
    GLuint bound_texture = 0;
    std::vector<GLuint> complete_textures;  // names given their mipmap levels
    PointParameters points;

    bool inside_begin = false;
    GLenum begin_mode = GL_POINTS;
    std::vector<float> positions;
    std::vector<float> colours;
    std::vector<float> batch;

    GLenum pending_error = GL_NO_ERROR;
};

Layer layer;

void record_error(GLenum error)
{
    if (layer.pending_error == GL_NO_ERROR) {
        layer.pending_error = error;
    }
}

}  // namespace

// The browser drops a page's WebGL context when the page goes to the
// background on a phone, or when the GPU is reset, and every GL object dies
// with it. It gives the context back only to a page that prevented the loss
// event's default. The program itself already knows how to set up a new GL
// context: its resize path deletes the sprite texture, runs the whole
// graphics set-up again (which loads the texture and builds its mipmaps
// anew) and sets the projection. So a context that comes back is handed to
// the program as a resize to the view's present size, and the layer builds
// its own shaders and buffer on the first call after that. The particles and
// the camera have no part in any of this and fly on.
extern "C" EMSCRIPTEN_KEEPALIVE void webgl_layer_context_lost()
{
    layer.context_lost = true;
    layer.ready = false;
    layer.complete_textures.clear();
}

extern "C" EMSCRIPTEN_KEEPALIVE void webgl_layer_context_restored()
{
    layer.context_lost = false;
}

EM_JS(void, watch_context, (), {
    var canvas = Module['canvas'];
    canvas.addEventListener('webglcontextlost', function(event) {
        event.preventDefault();
        _webgl_layer_context_lost();
    });
    canvas.addEventListener('webglcontextrestored', function() {
        _webgl_layer_context_restored();
        Module['setCanvasSize'](canvas.width, canvas.height);
    });
});

namespace {

GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = emscripten_glCreateShader(type);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    GLint compiled = 0;
    emscripten_glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled ? shader : 0;
}

// A program of the shared vertex shader and one fragment shader, its
// attributes where the vertex buffer's layout puts them.
bool link_program(GLuint vertex, const char* fragment_source, DrawProgram& program)
{
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragment_source);
    if (fragment == 0) {
        return false;
    }
    program.name = emscripten_glCreateProgram();
    emscripten_glAttachShader(program.name, vertex);
    emscripten_glAttachShader(program.name, fragment);
    emscripten_glBindAttribLocation(program.name, 0, "position");
    emscripten_glBindAttribLocation(program.name, 1, "colour");
    emscripten_glBindAttribLocation(program.name, 2, "size");
    emscripten_glLinkProgram(program.name);
    GLint linked = 0;
    emscripten_glGetProgramiv(program.name, GL_LINK_STATUS, &linked);
    if (!linked) {
        return false;
    }
    // The sampler keeps its initial 0: texture unit 0, the only one used.
    program.transform_location = emscripten_glGetUniformLocation(program.name, "transform");
    return true;
}

// Sets up the shaders and the vertex buffer on the first call for a WebGL
// context, and again on the first call after a lost context has come back.
// False when there is no context, while it is lost, or when the shaders do
// not build: then there are no usable point sprites.
bool ensure_ready()
{
    if (layer.ready) {
        return true;
    }
    if (!webgl_context_exists() || layer.context_lost) {
        return false;
    }
    const GLuint vertex = compile(GL_VERTEX_SHADER, VERTEX_SHADER);
    if (vertex == 0) {
        return false;
    }
    for (int i = 0; i < PROGRAM_COUNT; ++i) {
        if (!link_program(vertex, FRAGMENT_SHADERS[i], layer.programs[i])) {
            return false;
        }
    }
    emscripten_glGenBuffers(1, &layer.buffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, layer.buffer);
    const GLsizei stride = FLOATS_PER_VERTEX * sizeof(float);
    for (GLuint attribute = 0; attribute < 3; ++attribute) {
        emscripten_glEnableVertexAttribArray(attribute);
    }
    emscripten_glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    emscripten_glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(3 * sizeof(float)));
    emscripten_glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(7 * sizeof(float)));
    emscripten_glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, layer.point_range);
    layer.point_range[1] = std::min(layer.point_range[1], LARGEST_POINT_SIZE);
    emscripten_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &layer.max_texture_size);
    // A sprite must be able to grow past one pixel to be of any use.
    if (layer.point_range[1] < 2.0f) {
        return false;
    }
    layer.points.size_max = layer.point_range[1];
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!layer.watching_context) {
        watch_context();
        layer.watching_context = true;
    }
    layer.ready = true;
    return true;
}

Matrix4& current_matrix()
{
    return layer.matrix_mode == GL_PROJECTION ? layer.projection : layer.modelview;
}

bool texture_complete(GLuint name)
{
    for (GLuint complete : layer.complete_textures) {
        if (complete == name) {
            return true;
        }
    }
    return false;
}

float clamp_unit(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void draw_batch()
{
    const std::size_t count = layer.positions.size() / 3;
    if (count == 0 || !ensure_ready()) {
        return;
    }
    const bool points = layer.begin_mode == GL_POINTS;
    const float density = static_cast<float>(page_pixel_density());
    layer.batch.resize(count * FLOATS_PER_VERTEX);
    for (std::size_t i = 0; i < count; ++i) {
        const float* p = &layer.positions[3 * i];
        const float* c = &layer.colours[4 * i];
        float* out = &layer.batch[FLOATS_PER_VERTEX * i];
        PointDraw draw;
        if (points) {
            const std::array<double, 4> eye = transform_point(layer.modelview, p[0], p[1], p[2]);
            const double distance = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
            draw = attenuated_point(layer.points, distance, layer.point_range[0], layer.point_range[1]);
        }
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = clamp_unit(c[0]);
        out[4] = clamp_unit(c[1]);
        out[5] = clamp_unit(c[2]);
        out[6] = clamp_unit(c[3]) * draw.alpha_scale;
        out[7] = draw.size * density;
    }

    const Matrix4 transform = multiply(layer.projection, layer.modelview);
    float transform_f[16];
    for (int i = 0; i < 16; ++i) {
        transform_f[i] = static_cast<float>(transform[i]);
    }
    DrawState state;
    state.points = points;
    state.texturing = layer.texturing;
    state.texture_has_image = texture_complete(layer.bound_texture);
    state.point_sprites = layer.point_sprites;
    state.coord_replace = layer.coord_replace;
    const DrawProgram& program = layer.programs[static_cast<int>(fragment_colour(state))];
    emscripten_glUseProgram(program.name);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, layer.buffer);
    emscripten_glUniformMatrix4fv(program.transform_location, 1, GL_FALSE, transform_f);
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(layer.batch.size() * sizeof(float)),
                            layer.batch.data(), GL_STREAM_DRAW);
    emscripten_glDrawArrays(points ? GL_POINTS : GL_LINES, 0, static_cast<GLsizei>(count));
}

void set_capability(GLenum capability, bool on)
{
    switch (capability) {
    case GL_TEXTURE_2D:
        layer.texturing = on;
        return;
    case GL_POINT_SPRITE_ARB:
        layer.point_sprites = on;
        return;
    case GL_LIGHTING:
        return;  // never on: nothing is lit
    case GL_BLEND:
    case GL_DEPTH_TEST:
        if (ensure_ready()) {
            on ? emscripten_glEnable(capability) : emscripten_glDisable(capability);
        }
        return;
    default:
        record_error(GL_INVALID_ENUM);
    }
}

void point_parameter(GLenum name, const GLfloat* values)
{
    switch (name) {
    case GL_POINT_SIZE_MIN_ARB:
        layer.points.size_min = values[0];
        return;
    case GL_POINT_SIZE_MAX_ARB:
        layer.points.size_max = values[0];
        return;
    case GL_POINT_FADE_THRESHOLD_SIZE_ARB:
        layer.points.fade_threshold = values[0];
        return;
    case GL_POINT_DISTANCE_ATTENUATION_ARB:
        layer.points.attenuation = {values[0], values[1], values[2]};
        return;
    default:
        record_error(GL_INVALID_ENUM);
    }
}

void APIENTRY point_parameter_f(GLenum name, GLfloat value)
{
    if (name == GL_POINT_DISTANCE_ATTENUATION_ARB) {
        record_error(GL_INVALID_ENUM);  // takes three values
        return;
    }
    point_parameter(name, &value);
}

void APIENTRY point_parameter_fv(GLenum name, const GLfloat* values)
{
    point_parameter(name, values);
}

}  // namespace

extern "C" {

const GLubyte* glGetString(GLenum name)
{
    // No context, or one without usable sprites, names no extension at all.
    // A lost context answers as it did before (only a usable one is watched
    // for its loss): a resize while it is away must not end the program.
    static const char* const EXTENSIONS = "GL_ARB_point_parameters GL_ARB_point_sprite";
    if (!ensure_ready() && !layer.context_lost) {
        return nullptr;
    }
    switch (name) {
    case GL_EXTENSIONS:
        return reinterpret_cast<const GLubyte*>(EXTENSIONS);
    case GL_VERSION:
        return reinterpret_cast<const GLubyte*>("1.4 on WebGL 1.0");
    case GL_VENDOR:
    case GL_RENDERER:
        return reinterpret_cast<const GLubyte*>("Lorenz flight fixed-function layer");
    default:
        record_error(GL_INVALID_ENUM);
        return nullptr;
    }
}

GLenum glGetError()
{
    GLenum error = layer.pending_error;
    layer.pending_error = GL_NO_ERROR;
    if (error == GL_NO_ERROR && layer.ready) {
        error = emscripten_glGetError();
    }
    return error;
}

void glEnable(GLenum capability)
{
    set_capability(capability, true);
}

void glDisable(GLenum capability)
{
    set_capability(capability, false);
}

void glBlendFunc(GLenum source, GLenum destination)
{
    if (ensure_ready()) {
        emscripten_glBlendFunc(source, destination);
    }
}

void glClear(GLbitfield mask)
{
    if (ensure_ready()) {
        emscripten_glClear(mask);
    }
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (ensure_ready()) {
        emscripten_glViewport(x, y, width, height);
    }
}

void glMatrixMode(GLenum mode)
{
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION) {
        record_error(GL_INVALID_ENUM);
        return;
    }
    layer.matrix_mode = mode;
}

void glLoadIdentity()
{
    current_matrix() = identity_matrix();
}

void glLoadMatrixd(const GLdouble* m)
{
    Matrix4& target = current_matrix();
    for (int i = 0; i < 16; ++i) {
        target[i] = m[i];
    }
}

void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_plane,
               GLdouble far_plane)
{
    if (near_plane <= 0.0 || far_plane <= 0.0 || left == right || bottom == top || near_plane == far_plane) {
        record_error(GL_INVALID_VALUE);
        return;
    }
    Matrix4& target = current_matrix();
    target = multiply(target, frustum_matrix(left, right, bottom, top, near_plane, far_plane));
}

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    layer.colour[0] = r;
    layer.colour[1] = g;
    layer.colour[2] = b;
    layer.colour[3] = a;
}

void glBegin(GLenum mode)
{
    if (layer.inside_begin || (mode != GL_POINTS && mode != GL_LINES)) {
        record_error(layer.inside_begin ? GL_INVALID_OPERATION : GL_INVALID_ENUM);
        return;
    }
    layer.inside_begin = true;
    layer.begin_mode = mode;
    layer.positions.clear();
    layer.colours.clear();
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (!layer.inside_begin) {
        return;  // undefined outside glBegin/glEnd; nothing is drawn
    }
    layer.positions.insert(layer.positions.end(), {x, y, z});
    layer.colours.insert(layer.colours.end(), layer.colour, layer.colour + 4);
}

void glEnd()
{
    if (!layer.inside_begin) {
        record_error(GL_INVALID_OPERATION);
        return;
    }
    layer.inside_begin = false;
    draw_batch();
}

void glPointSize(GLfloat size)
{
    if (size <= 0.0f) {
        record_error(GL_INVALID_VALUE);
        return;
    }
    layer.points.size = size;
}

void glTexEnvf(GLenum target, GLenum name, GLfloat value)
{
    if (target == GL_POINT_SPRITE_ARB && name == GL_COORD_REPLACE_ARB) {
        layer.coord_replace = value != 0.0f;
        return;
    }
    // GL_MODULATE, the default texture environment, is the only one drawn.
    if (!(target == GL_TEXTURE_ENV && name == GL_TEXTURE_ENV_MODE && value == GL_MODULATE)) {
        record_error(GL_INVALID_ENUM);
    }
}

void glGetFloatv(GLenum name, GLfloat* values)
{
    ensure_ready();
    switch (name) {
    case GL_ALIASED_POINT_SIZE_RANGE:
        values[0] = layer.point_range[0];
        values[1] = layer.point_range[1];
        return;
    case GL_SMOOTH_POINT_SIZE_RANGE:
        // Antialiased points are not drawn: only a single pixel of them is promised.
        values[0] = 1.0f;
        values[1] = 1.0f;
        return;
    case GL_POINT_SIZE:
        values[0] = layer.points.size;
        return;
    case GL_POINT_SIZE_MIN_ARB:
        values[0] = layer.points.size_min;
        return;
    case GL_POINT_SIZE_MAX_ARB:
        values[0] = layer.points.size_max;
        return;
    case GL_POINT_FADE_THRESHOLD_SIZE_ARB:
        values[0] = layer.points.fade_threshold;
        return;
    case GL_POINT_DISTANCE_ATTENUATION_ARB:
        for (int i = 0; i < 3; ++i) {
            values[i] = layer.points.attenuation[i];
        }
        return;
    case GL_MODELVIEW_MATRIX:
    case GL_PROJECTION_MATRIX: {
        const Matrix4& m = name == GL_MODELVIEW_MATRIX ? layer.modelview : layer.projection;
        for (int i = 0; i < 16; ++i) {
            values[i] = static_cast<float>(m[i]);
        }
        return;
    }
    default:
        record_error(GL_INVALID_ENUM);
    }
}

void glGenTextures(GLsizei count, GLuint* names)
{
    if (ensure_ready()) {
        emscripten_glGenTextures(count, names);
    } else {
        std::memset(names, 0, sizeof(GLuint) * static_cast<std::size_t>(count));
    }
}

void glBindTexture(GLenum target, GLuint name)
{
    layer.bound_texture = name;
    if (ensure_ready()) {
        emscripten_glBindTexture(target, name);
    }
}

void glTexParameteri(GLenum target, GLenum name, GLint value)
{
    if (ensure_ready()) {
        emscripten_glTexParameteri(target, name, value);
    }
}

void glDeleteTextures(GLsizei count, const GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i) {
        std::vector<GLuint>& complete = layer.complete_textures;
        complete.erase(std::remove(complete.begin(), complete.end(), names[i]), complete.end());
        if (layer.bound_texture == names[i]) {
            layer.bound_texture = 0;
        }
    }
    if (layer.ready) {
        emscripten_glDeleteTextures(count, names);
    }
}

GLint gluBuild2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type,
                        const void* data)
{
    if (width < 1 || height < 1) {
        return GLU_INVALID_VALUE;
    }
    if (target != GL_TEXTURE_2D || components != 4 || format != GL_RGBA || type != GL_UNSIGNED_BYTE) {
        return GLU_INVALID_ENUM;
    }
    // WebGL has no default texture object to fill.
    if (!ensure_ready() || layer.bound_texture == 0) {
        return GLU_INVALID_OPERATION;
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    image.pixels.assign(bytes, bytes + static_cast<std::size_t>(width) * height * 4);
    const std::vector<RgbaImage> levels = mipmap_levels(image, layer.max_texture_size);
    for (std::size_t level = 0; level < levels.size(); ++level) {
        const RgbaImage& l = levels[level];
        emscripten_glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA, l.width, l.height, 0, GL_RGBA,
                                GL_UNSIGNED_BYTE, l.pixels.data());
    }
    layer.complete_textures.push_back(layer.bound_texture);
    return 0;
}

void glutInit(int*, char**)
{
    // Nothing to set up: the teapot below needs no window system of its own.
}

void glutWireTeapot(GLdouble size)
{
    static std::vector<float> lines;
    static GLdouble lines_size = 0.0;
    if (lines.empty() || lines_size != size) {
        lines = wire_teapot_lines(size);
        lines_size = size;
    }
    glBegin(GL_LINES);
    for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
        glVertex3f(lines[i], lines[i + 1], lines[i + 2]);
    }
    glEnd();
}

// The program looks the two point-parameter functions up by name.
void* SDL_GL_GetProcAddress(const char* name)
{
    if (std::strcmp(name, "glPointParameterfARB") == 0) {
        return reinterpret_cast<void*>(&point_parameter_f);
    }
    if (std::strcmp(name, "glPointParameterfvARB") == 0) {
        return reinterpret_cast<void*>(&point_parameter_fv);
    }
    return nullptr;
}

}  // extern "C"
