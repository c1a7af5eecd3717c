// Shader programs on a real window: GLSL programs and their variants, ARB programs, the bind
// caches, the log and alerts of a failed build, and files mended on disk between retries.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_shader.h"
#include "UTL/UTL_cmdline.h"
#include "UTL/UTL_stat.h"
#include "platform/gl.h"
#include "support/alert_capture.h"
#include "support/file_text.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"

namespace {

// Transforms like the fixed pipeline, so the square lands on the same pixels with or without a
// program.
const char* const k_pass_vert = "void main() { gl_Position = ftransform(); }\n";
const char* const k_tint_frag = "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";
// Ends without a newline, so a loader that relied on a final line end would show it here.
const char* const k_red_frag = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";  // no final newline
const char* const k_blue_frag = "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";
// The undeclared name is meant to turn up in the compiler's message, where a test looks for it in
// the log.
const char* const k_broken_vert = "void main() { gl_Position = nonsense; }\n";
const char* const k_broken_frag = "void main() { gl_FragColor = ; }\n";
// Compiles only behind the Linux platform header and a prefix that defines FROM_PREFIX.
const char* const k_platform_frag =
	"#if !(APL == 0 && IBM == 0 && LIN == 1)\n#error not the Linux platform\n#endif\n"
	"#if LIMITED != 0\n#error full fragment programs here\n#endif\n"
	"#ifndef FROM_PREFIX\n#error no prefix\n#endif\n"
	"void main() { gl_FragColor = vec4(FROM_PREFIX, 0.0, 0.0, 1.0); }\n";
// RED takes 0 or 1, GREEN 0, 1 or 2.
const char* const k_variant_frag =
	"uniform float unused_here;\n"
	"void main() { gl_FragColor = vec4(float(RED), float(GREEN) * 0.5, 0.0, 1.0); }\n";

const char* const k_green_fp = "!!ARBfp1.0\nMOV result.color, {0.0, 1.0, 0.0, 1.0};\nEND\n";
const char* const k_blue_fp = "!!ARBfp1.0\nMOV result.color, {0.0, 0.0, 1.0, 1.0};\nEND\n";
const char* const k_broken_fp = "!!ARBfp1.0\nMOV result.color, nonsense;\nEND\n";
// The four dot products with the rows of the modelview-projection matrix do what ftransform does
// in GLSL; a vertex program replaces the fixed transform and has to supply it.
const char* const k_blue_vp =
	"!!ARBvp1.0\n"
	"DP4 result.position.x, state.matrix.mvp.row[0], vertex.position;\n"
	"DP4 result.position.y, state.matrix.mvp.row[1], vertex.position;\n"
	"DP4 result.position.z, state.matrix.mvp.row[2], vertex.position;\n"
	"DP4 result.position.w, state.matrix.mvp.row[3], vertex.position;\n"
	"MOV result.color, {0.0, 0.0, 1.0, 1.0};\nEND\n";

struct rgb {
	int r, g, b;
	bool operator==(const rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }
const rgb k_red = {255, 0, 0}, k_green = {0, 255, 0}, k_blue = {0, 0, 255}, k_yellow = {255, 255, 0};

// Counts the program bindings made through the extension's entry point.
PFNGLUSEPROGRAMOBJECTARBPROC g_real_use = nullptr;
// Every handle passed on to OpenGL, in order, with 0 for an unbind; the cache tests compare the
// list itself and so catch a superfluous call as well as a missing one.
std::vector<GLhandleARB> g_uses;
void APIENTRY recording_use(GLhandleARB obj)
{
	g_uses.push_back(obj);
	g_real_use(obj);
}

// Each test gets its own directory, which app_path makes the root for shader files, and a fresh
// Log.txt in it. The entry point that binds programs records its calls, and both kinds of bound
// program are released afterwards.
class Shaders : public ::testing::Test {
protected:
	TempDir dir;

	void SetUp() override
	{
		std::string why;
		ASSERT_TRUE(test_gl_window(&why)) << why;
		ASSERT_TRUE(glExt.glsl_avail);
		ASSERT_TRUE(glExt.fprog_avail && glExt.vprog_avail);
		app_path = dir.path();
		// Truncated for each test, so that log_text returns only what this test caused.
		xer.open(dir.path() + "Log.txt", std::ios::out | std::ios::trunc);
		cmdline.options.clear();
		reset_test_drawing();
		g_real_use = glExt.glUseProgramObjectARB;
		glExt.glUseProgramObjectARB = recording_use;
		g_uses.clear();
	}
	void TearDown() override
	{
		// The records of what is bound are static and outlive a test, so both kinds are cleared
		// before the next one begins.
		OGL_shader::unbind_shaders();
		OGL_shader_prog::unbind_shaders();
		glExt.glUseProgramObjectARB = g_real_use;
		app_path.clear();
		xer.close();
		// close() does not drop error flags left on the stream, and with them set later writes
		// would do nothing.
		xer.clear();
		cmdline.options.clear();
	}

	void shader_file(const std::string& name, const std::string& text) const
	{
		dir.write("Resources/shaders/" + name, text);
	}
	// Reads the file from disk and not the stream, so it shows only what has already been flushed.
	// The failure tests rely on that to prove the log is complete when the alert appears.
	std::string log_text() const { return read_file_text(dir.path() + "Log.txt"); }

	// A square from (100, 100) to (200, 200) drawn with whatever program is bound; the colour
	// of its middle pixel.
	static rgb draw_square()
	{
		glClear(GL_COLOR_BUFFER_BIT);
		// White is the colour of the fixed pipeline here, so (255, 255, 255) in a test means that
		// no program took part.
		glColor4f(1, 1, 1, 1);
		glBegin(GL_QUADS);
		glVertex2f(100, 100);
		glVertex2f(100, 200);
		glVertex2f(200, 200);
		glVertex2f(200, 100);
		glEnd();
		unsigned char p[4] = {0, 0, 0, 0};
		glFinish();
		glReadBuffer(GL_BACK);
		glReadPixels(150, 150, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
		return {p[0], p[1], p[2]};
	}
};

// ---------------------------------------------------------------- GLSL programs

TEST_F(Shaders, AProgramDrawsItsPixelsWithItsUniforms)
{
	shader_file("pass.vert", k_pass_vert);
	shader_file("tint.frag", k_tint_frag);
	// The list ends at the null pointer, and a name's position in it is the index given to
	// get_uniform_loc. A name the program lacks keeps its place and yields -1; index 2, the
	// terminator's place, is out of range.
	const char* names[] = {"tint", "not_in_the_program", nullptr};
	OGL_shader s("pass.vert", "tint.frag", nullptr, names);
	EXPECT_EQ(s.vertex_path, "Resources/shaders/pass.vert");
	EXPECT_EQ(s.prefix, "// no prefix\n");
	EXPECT_GE(s.get_uniform_loc(0), 0);
	EXPECT_EQ(s.get_uniform_loc(1), -1);
	EXPECT_THROW(s.get_uniform_loc(2), std::out_of_range);
	EXPECT_EQ(OGL_shader::shaders.count(&s), 1u);
	s.bind();
	// glUniform4fARB writes to the program in use, so bind() has to come first.
	glExt.glUniform4fARB(s.get_uniform_loc(0), 0, 1, 0, 1);
	EXPECT_EQ(draw_square(), k_green);
	OGL_shader::unbind_shaders();
	EXPECT_EQ(draw_square(), (rgb{255, 255, 255})) << "fixed function again";
}

TEST_F(Shaders, ThePlatformHeaderAndThePrefixComeFirst)
{
	shader_file("pass.vert", k_pass_vert);
	shader_file("platform.frag", k_platform_frag);
	{
		// The define supplies the red component as well as satisfying the check, so a red square
		// proves that the prefix reached the compiler ahead of the file's text.
		OGL_shader s("pass.vert", "platform.frag", "#define FROM_PREFIX 1.0\n", std::vector<std::string>());
		s.bind();
		EXPECT_EQ(draw_square(), k_red);
	}
	// Without the prefix the same file refuses to compile.
	AlertCapture alerts;
	EXPECT_THROW(OGL_shader("pass.vert", "platform.frag", "", std::vector<std::string>()), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "There was a problem processing a GLSL pixel shader.");
	// The text of the #error line reaches the log through the compiler's message, which shows that
	// the missing define stopped the build.
	EXPECT_NE(log_text().find("no prefix"), std::string::npos);
}

TEST_F(Shaders, BindCacheIssuesOnlyChanges)
{
	shader_file("pass.vert", k_pass_vert);
	shader_file("red.frag", k_red_frag);
	shader_file("blue.frag", k_blue_frag);
	OGL_shader red("pass.vert", "red.frag", nullptr, (const char**)nullptr);
	// Allocated on the heap so that it can be destroyed further down while it is still the bound
	// program.
	auto* blue = new OGL_shader("pass.vert", "blue.frag", nullptr, (const char**)nullptr);
	OGL_shader::unbind_shaders();
	EXPECT_TRUE(g_uses.empty()) << "nothing bound: nothing to undo";
	red.bind();
	red.bind();
	// Two binds of the same program make one OpenGL call, because the second finds it recorded as
	// current.
	EXPECT_EQ(g_uses, (std::vector<GLhandleARB>{red.program_obj}));
	blue->bind();
	EXPECT_EQ(draw_square(), k_blue);
	OGL_shader::unbind_shaders();
	EXPECT_EQ(g_uses, (std::vector<GLhandleARB>{red.program_obj, blue->program_obj, 0}));
	EXPECT_EQ(OGL_shader::current_shader, nullptr);

	// Deleting the bound program unbinds it first.
	blue->bind();
	delete blue;
	// Without the reset, the static pointer would refer to a destroyed object, and the next bind
	// would be compared against it.
	EXPECT_EQ(OGL_shader::current_shader, nullptr);
	EXPECT_EQ(g_uses.back(), 0u);
	EXPECT_EQ(OGL_shader::shaders.size(), 1u);
	EXPECT_EQ(draw_square(), (rgb{255, 255, 255}));
}

TEST_F(Shaders, ACompileErrorLogsEveryFailingObjectBeforeItsOneAlert)
{
	shader_file("broken.vert", k_broken_vert);
	shader_file("red.frag", k_red_frag);
	// With false, the alert is recorded without being thrown, so the constructor returns even
	// though its type is t_exit.
	AlertCapture alerts(false);
	std::string log_at_alert;
	// Copies the log at the moment of the alert, so lines written only afterwards cannot satisfy
	// the checks below.
	alerts.on_alert = [&](const captured_alert&) { log_at_alert = log_text(); };
	OGL_shader s("broken.vert", "red.frag", nullptr, std::vector<std::string>());

	ASSERT_EQ(alerts.alerts.size(), 1u);
	expect_alert(alerts.alerts[0], {"There was a problem processing a GLSL pixel shader.",
	                                "You may need to rerun the installer or update your graphics drivers.",
	                                "Resources/shaders/broken.vert", "Resources/shaders/red.frag", t_exit,
	                                "DOvuvod/OGL/OGL_shader"});

	// The log repeats what was put before the file's text: the four platform defines and then the
	// prefix, here the placeholder used when none is given.
	const std::string prefix_block =
		"   (prefix:\n#define APL 0\n#define IBM 0\n#define LIN 1\n#define LIMITED 0\n// no prefix\nend prefix)\n";
	size_t vert = log_at_alert.find("=====Resources/shaders/broken.vert=====\n" + prefix_block);
	// Linking fails as well, since the vertex object did not compile, and gets its own entry under
	// both paths after that of the object.
	size_t link = log_at_alert.find("=====Resources/shaders/broken.vert+Resources/shaders/red.frag=====\n" + prefix_block);
	ASSERT_NE(vert, std::string::npos) << log_at_alert;
	ASSERT_NE(link, std::string::npos) << log_at_alert;
	EXPECT_LT(vert, link);
	EXPECT_EQ(log_at_alert.find("=====Resources/shaders/red.frag====="), std::string::npos) << "the fragment compiled";
	EXPECT_NE(log_at_alert.find("nonsense"), std::string::npos) << "the compiler's own words";
}

TEST_F(Shaders, AFileMendedOnDiskBetweenRetriesIsBuilt)
{
	shader_file("pass.vert", k_pass_vert);
	shader_file("colour.frag", k_red_frag);
	OGL_shader s("pass.vert", "colour.frag", nullptr, std::vector<std::string>());
	shader_file("colour.frag", k_broken_frag);
	AlertCapture alerts;
	// Runs inside the alert, before reload tries again, and so plays the developer who mends the
	// file while the message is open. The second attempt reads the blue version, which is why one
	// alert is enough.
	alerts.on_alert = [&](const captured_alert&) { shader_file("colour.frag", k_blue_frag); };
	s.reload(1);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].type, t_alert);
	s.bind();
	EXPECT_EQ(draw_square(), k_blue);

	// The developer command rebuilds every program the same way.
	UTL_remote_cmd* cmd = UTL_remote_cmd::cmd_list;
	while (cmd && std::string(cmd->name) != "Reload Pixel Shaders...") cmd = cmd->next;
	ASSERT_NE(cmd, nullptr);
	shader_file("colour.frag", k_red_frag);
	// There is no bind before the next square: the program in use has to stay in use through the
	// rebuild and show its new colour.
	cmd->callback();
	EXPECT_EQ(draw_square(), k_red);
}

TEST_F(Shaders, RetriesGiveUpWhereNobodyCanAnswer)
{
	shader_file("pass.vert", k_pass_vert);
	shader_file("colour.frag", k_red_frag);
	OGL_shader s("pass.vert", "colour.frag", nullptr, std::vector<std::string>());
	shader_file("colour.frag", k_broken_frag);
	// The file stays broken and no handler mends it, so a reload that went on retrying would not
	// return. With this option one alert must end it.
	cmdline.options["--fps_test"] = "1";
	AlertCapture alerts;
	s.reload(1);
	EXPECT_EQ(alerts.alerts.size(), 1u);
}

TEST_F(Shaders, MissingFilesAndSwitchedOffGlslAreFatal)
{
	shader_file("pass.vert", k_pass_vert);
	AlertCapture alerts;
	EXPECT_THROW(OGL_shader("pass.vert", "absent.frag", nullptr, std::vector<std::string>()), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	expect_alert(alerts.alerts[0], {"We were unable to load the shader file:", "Resources/shaders/absent.frag",
	                                std::nullopt, "Re-run the Zenthra installer/updater to correct this problem."});

	// "--no_glsl": no entry point is called, the call is named.
	OGL_extensions saved = glExt;
	glExt.glsl_avail = 0;
	// A call through a null pointer would crash, so reaching the expected alert proves that
	// availability is checked first.
	glExt.glCreateProgramObjectARB = nullptr;
	glExt.glCreateShaderObjectARB = nullptr;
	alerts.alerts.clear();
	EXPECT_THROW(OGL_shader("pass.vert", "absent.frag", nullptr, std::vector<std::string>()), fatal_alert);
	glExt = saved;
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "OGL_shader: GLSL shaders are not available.");
	// A constructor that throws has no destructor run for it, so it must not leave its address in
	// the static set.
	EXPECT_EQ(OGL_shader::shaders.size(), 0u);
}

// ---------------------------------------------------------------- variants

TEST(ShaderFlags, VariantIdsAreMixedRadixNumbers)
{
	// This test uses no window and no files: building a family only works out its flags and leaves
	// the variants unbuilt.
	const char* two[] = {"RED", "GREEN", nullptr};
	const char* three[] = {"A", "B", "C", nullptr};
	const int counts[] = {2, 3};
	OGL_shader_conditional radix("v", "f", nullptr, two, counts, nullptr);
	OGL_shader_conditional binary("v", "f", nullptr, three, nullptr, nullptr);
	OGL_shader_conditional plain("v", "f", nullptr, nullptr, nullptr, "#define X 1\n");
	// The number of variants is the product of the counts: 2 * 3 = 6, then 2 * 2 * 2 = 8 where
	// null counts mean two values per flag, and 1 for a family without flags.
	EXPECT_EQ(radix.variants.size(), 6u);
	EXPECT_EQ(binary.variants.size(), 8u);
	EXPECT_EQ(plain.variants.size(), 1u);
	EXPECT_EQ(binary.flag_counts, (std::vector<int>{2, 2, 2}));

	struct {
		int flags[2];
		int id;
	} cases[] = {{{0, 0}, 0}, {{1, 0}, 1}, {{0, 1}, 2}, {{1, 2}, 5}};
	for (const auto& c : cases) {
		int f[2] = {c.flags[0], c.flags[1]};
		EXPECT_EQ(radix.id_from_flags(f), c.id);
		// No flag has the value -1, so an entry that flags_from_id does not write is noticed.
		int back[2] = {-1, -1};
		radix.flags_from_id(c.id, back);
		EXPECT_EQ(back[0], c.flags[0]);
		EXPECT_EQ(back[1], c.flags[1]);
	}
}

TEST(ShaderFlags, AFlagWithoutValuesIsFatal)
{
	const char* flags[] = {"RED", nullptr};
	// A count of 0 would bring the product down to no variants at all, leaving not even id 0 to
	// bind.
	const int none[] = {0};
	AlertCapture alerts;
	EXPECT_THROW(OGL_shader_conditional("v", "f", nullptr, flags, none, nullptr), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "OGL_shader_conditional: every flag takes at least one value.");
	EXPECT_EQ(alerts.alerts[0].s2, "RED: 0");
}

TEST_F(Shaders, VariantsAreChosenByFlagsAndBuiltWhenFirstUsed)
{
	shader_file("pass.vert", k_pass_vert);
	shader_file("variant.frag", k_variant_frag);
	const char* flags[] = {"RED", "GREEN", nullptr};
	const char* uniforms[] = {"unused_here", nullptr};
	const int counts[] = {2, 3};
	OGL_shader_conditional family("pass.vert", "variant.frag", uniforms, flags, counts, "// family\n");

	int yellow[2] = {1, 2};
	family.bind(family.id_from_flags(yellow));
	EXPECT_EQ(draw_square(), k_yellow);
	// The family's own prefix comes first, then one define for each flag in the order of the list;
	// this text is what makes one file compile into different programs.
	EXPECT_EQ(family.variants[5]->prefix, "// family\n#define RED 1\n#define GREEN 2\n");
	int half_green[2] = {0, 1};
	family.bind(family.id_from_flags(half_green));
	rgb c = draw_square();
	EXPECT_EQ(c.r, 0);
	// GREEN 1 becomes 0.5, or 127.5 of 255, so the driver may round to 127 or 128.
	EXPECT_NEAR(c.g, 128, 1);
	// Only ids 5 and 2 have been bound, so the other four entries must still be null.
	int built = 0;
	for (OGL_shader* v : family.variants) built += v != nullptr;
	EXPECT_EQ(built, 2);

	// A uniform asked of a variant not yet built builds it.
	EXPECT_EQ(family.variants[0], nullptr);
	EXPECT_EQ(family.get_uniform_loc(0, 0), -1);  // declared, but the program does not use it
	EXPECT_NE(family.variants[0], nullptr);
	EXPECT_THROW(family.get_uniform_loc(0, 1), std::out_of_range);
}

TEST_F(Shaders, AVariantIdOutsideTheFamilyIsFatal)
{
	const char* flags[] = {"RED", nullptr};
	// One flag with null counts gives two variants, ids 0 and 1. No shader files are written here,
	// so the id has to be refused before a file is looked for.
	OGL_shader_conditional family("pass.vert", "variant.frag", nullptr, flags, nullptr, nullptr);
	struct {
		int id;
		const char* call;
	} cases[] = {{2, "OGL_shader_conditional::bind"}, {-1, "OGL_shader_conditional::build"},
		{7, "OGL_shader_conditional::get_uniform_loc"}};
	for (const auto& c : cases) {
		// Made anew for each case, so the single alert expected below belongs to this call alone.
		AlertCapture alerts;
		if (std::string(c.call).find("bind") != std::string::npos)
			EXPECT_THROW(family.bind(c.id), fatal_alert);
		else if (std::string(c.call).find("build") != std::string::npos)
			EXPECT_THROW(family.build(c.id), fatal_alert);
		else
			EXPECT_THROW(family.get_uniform_loc(c.id, 0), fatal_alert);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		EXPECT_EQ(alerts.alerts[0].s1, c.call);
		EXPECT_EQ(alerts.alerts[0].s2, "Variant id " + std::to_string(c.id) + " is outside 0 to 1.");
	}
}

// ---------------------------------------------------------------- ARB programs

void (*g_real_get_integerv)(GLenum, GLint*) = nullptr;
// Passes each query through and changes only the error position to -1, the value that stands for
// no error, so a failed load seems to have no place in the text.
void APIENTRY unplaced_errors(GLenum pname, GLint* out)
{
	g_real_get_integerv(pname, out);
	if (pname == GL_PROGRAM_ERROR_POSITION_ARB) *out = -1;
}

PFNGLGETPROGRAMIVARBPROC g_real_get_program = nullptr;
// Reports a program as over the hardware's native limits whatever the driver says, leaving the
// answers to other queries alone.
void APIENTRY over_native_limits(GLenum target, GLenum pname, GLint* out)
{
	g_real_get_program(target, pname, out);
	if (pname == GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB) *out = 0;
}

// Asks OpenGL and not the static record, so it also reveals a binding that the class changed
// without noting it.
GLint bound_program(GLenum target)
{
	GLint id = -1;
	glExt.glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &id);
	return id;
}

TEST_F(Shaders, ArbProgramsDrawAndUnbindPerTarget)
{
	shader_file("green.fp", k_green_fp);
	shader_file("blue.vp", k_blue_vp);
	// The first argument picks the target: 0 is a fragment program and 1 a vertex program. It is
	// also the index into current_shader.
	OGL_shader_prog green(0, "green.fp");
	auto* blue = new OGL_shader_prog(1, "blue.vp");
	EXPECT_EQ(green.path, "Resources/shaders/green.fp");
	EXPECT_EQ(bound_program(GL_FRAGMENT_PROGRAM_ARB), 0) << "loading binds nothing";
	green.bind();
	EXPECT_EQ(draw_square(), k_green);
	OGL_shader_prog::unbind_shaders();
	EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
	blue->bind();
	EXPECT_EQ(draw_square(), k_blue);
	// Both programs are now active: the vertex program still outputs blue, but the fragment
	// program decides the final colour.
	green.bind();
	EXPECT_EQ(draw_square(), k_green);
	// Destroying a bound program turns both targets off.
	delete blue;
	EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
	EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
	EXPECT_EQ(OGL_shader_prog::current_shader[0], nullptr);
	EXPECT_EQ(OGL_shader_prog::current_shader[1], nullptr);
	EXPECT_EQ(draw_square(), (rgb{255, 255, 255}));
}

TEST_F(Shaders, ArbErrorsAreReportedAndTheFileReadAgain)
{
	shader_file("prog.fp", k_broken_fp);
	AlertCapture alerts;
	// Mends the file while the alert is open; the constructor then reads it again and returns with
	// a working program.
	alerts.on_alert = [&](const captured_alert&) { shader_file("prog.fp", k_green_fp); };
	OGL_shader_prog p(0, "prog.fp");
	ASSERT_EQ(alerts.alerts.size(), 1u);
	const captured_alert& a = alerts.alerts[0];
	EXPECT_EQ(a.s1, "There was an error with your fragment program");
	// The position of the error in the text is printed as a float with six decimals, and -1.000000
	// would mean that none was found.
	EXPECT_NE(a.s2.find(".000000"), std::string::npos) << a.s2;
	EXPECT_NE(a.s2, "-1.000000");
	EXPECT_FALSE(a.s4.empty()) << "OpenGL's own words";
	EXPECT_EQ(a.type, t_alert);
	p.bind();
	EXPECT_EQ(draw_square(), k_green);
}

TEST_F(Shaders, AnArbErrorWithoutPositionStillAlerts)
{
	shader_file("prog.fp", k_broken_fp);
	// Calls of glGetIntegerv go through this table, so exchanging the pointer reaches the loader
	// without changing it. It is put back before the first assertion can end the test.
	g_real_get_integerv = zgl.p_glGetIntegerv;
	zgl.p_glGetIntegerv = unplaced_errors;
	AlertCapture alerts;
	alerts.on_alert = [&](const captured_alert&) { shader_file("prog.fp", k_green_fp); };
	OGL_shader_prog p(0, "prog.fp");
	zgl.p_glGetIntegerv = g_real_get_integerv;
	ASSERT_EQ(alerts.alerts.size(), 1u);
	// Without a position, the error that OpenGL raised for the rejected text is the only sign of
	// failure, and its description takes the place of the number.
	EXPECT_EQ(alerts.alerts[0].s2, "OpenGL error: invalid operation");
}

TEST_F(Shaders, ArbProgramsOverNativeLimitsAreUsedWithAWarning)
{
	shader_file("green.fp", k_green_fp);
	shader_file("blue.fp", k_blue_fp);
	OGL_shader_prog green(0, "green.fp");
	green.bind();
	g_real_get_program = glExt.glGetProgramivARB;
	// Installed after the green program was loaded and taken out once blue is built, so only blue
	// is reported as over the limits.
	glExt.glGetProgramivARB = over_native_limits;
	OGL_shader_prog blue(0, "blue.fp");
	glExt.glGetProgramivARB = g_real_get_program;
	std::string log = log_text();
	const std::string warning = "Warning: pixel shader Resources/shaders/blue.fp not under native limits.\n";
	EXPECT_NE(log.find(warning), std::string::npos) << log;
	// The first and the last occurrence coincide, so the warning was written exactly once.
	EXPECT_EQ(log.find(warning), log.rfind(warning));
	// Loading has to bind the new program to pass its text to OpenGL, so the program bound before
	// must be bound again afterwards.
	EXPECT_EQ(bound_program(GL_FRAGMENT_PROGRAM_ARB), (GLint)green.program_id) << "still bound as before";
	blue.bind();
	EXPECT_EQ(draw_square(), k_blue);
}

TEST_F(Shaders, AMissingArbFileIsFatal)
{
	AlertCapture alerts;
	// A missing file ends in a fatal alert at once, unlike an error in the program's text, which
	// is reported and then read again.
	EXPECT_THROW(OGL_shader_prog(1, "absent.vp"), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	expect_alert(alerts.alerts[0],
	             {"Unable to load shader", "Resources/shaders/absent.vp", std::nullopt, "You may need to reinstall Zenthra."});
}

}  // namespace
