// Render-to-texture target.
//
//   begin_render .. framebuffer-object method (texture and attachments made when they do not fit)
//                   or copy method (size halved to fit the window), then mnw takes the target's size
//   end_render .... mnw back; mipmaps for the framebuffer-object method, the copy for the other
#include "OGL/OGL_framebuffer.h"

#include <cstdio>
#include <string>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "Thread/UTL_thread.h"
#include "hl_types.h"
#include "platform/gl.h"

static const char* const k_src = "DOvuvod/OGL/OGL_framebuffer";

UTL_stat g_fbo_flushes("fbo/flush_per_frame", stat_per_frame, 0.0f);

namespace {

const int k_depth_kind = 6;

bool is_depth(int flags) { return (flags & 7) == k_depth_kind; }

// Whether the slot holds a texture of its own with an image of w x h pixels. The image size, not
// the power-of-two texture size, so that a target of any size is reused.
bool slot_holds(int ref, int w, int h)
{
	UTL_critical_section_lock(&tman.lock);
	bool inside = ref > 0 && ref < (int)tman.ref_dat.size();
	bool holds = false;
	if (inside) {
		const tman_class::ref_dat_struct& s = tman.ref_dat[ref];
		holds = s.state == tex_loaded && s.gl_name == ref && s.image_dx == (float)w && s.image_dy == (float)h;
	}
	UTL_critical_section_unlock(&tman.lock);
	return holds;
}

// Gives the slot fresh storage of w x h pixels (the scratch buffer's contents are drawn over).
void make_texture(int ref, int flags, int w, int h, const char* name)
{
	scratch_dx = w;
	scratch_dy = h;
	tman.load_texture(tex_fail_fatal, ref, flags, tex_load_now, name);
}

// Whether the bound framebuffer object has the texture ref at the attachment point.
bool texture_attached(GLenum attachment, int ref)
{
	GLint type = GL_NONE, name = 0;
	glExt.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment,
		GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT, &type);
	glExt.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment,
		GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &name);
	return type == GL_TEXTURE && name == ref;
}

// Depth kind: the texture is the depth attachment, nothing is drawn in colour.
void attach_depth_texture(int ref)
{
	glDrawBuffer(GL_NONE);
	glReadBuffer(GL_NONE);
	// A colour image left by an earlier target of this object would have another size.
	glExt.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
	glExt.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, ref, 0);
}

// Every other kind: the texture in colour, the object's own renderbuffer for depth.
void attach_colour_texture(int ref, GLuint renderbuffer, int w, int h)
{
	glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
	glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
	glExt.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, ref, 0);
	glExt.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, renderbuffer);
	glExt.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, w, h);
	glExt.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
	glExt.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderbuffer);
}

void check_complete()
{
	GLenum status = glExt.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
	if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return;
	char code[64];
	snprintf(code, sizeof code, "%f", (double)status);
	__VIDARU_alert(0, "ERROR: incomplete framebuffer.", code, "", "", t_exit, k_src, __LINE__);
}

}  // namespace

OGL_framebuffer::OGL_framebuffer(int in_tex_ref, fbo_id in_fbo, int in_flags, int width, int height) :
	fbo(in_fbo), saved_fbo(0), use_fbo(0), tex_ref(in_tex_ref), flags(in_flags), render_w(width), render_h(height),
	copy_w(width), copy_h(height), saved_ortho{0, 0, 0, 0}, saved_layout_off_x(0), saved_wind_px_dx(0),
	saved_wind_px_dy(0)
{
}

void OGL_framebuffer::set_render_size(int width, int height)
{
	render_w = width;
	render_h = height;
}

void OGL_framebuffer::begin_render(int in_use_fbo)
{
	use_fbo = in_use_fbo;
	copy_w = render_w;
	copy_h = render_h;

	if (glExt.framebuf_avail && use_fbo) {
		GLint bound = 0;
		saved_fbo = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
		saved_fbo = (unsigned int)bound;
		glExt.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
		// Reused only when this object already draws into that texture at this size; a slot that
		// other code (or the copy method) filled is attached first.
		GLenum attachment = is_depth(flags) ? GL_DEPTH_ATTACHMENT_EXT : GL_COLOR_ATTACHMENT0_EXT;
		bool filled = slot_holds(tex_ref, render_w, render_h);
		if (!filled || !texture_attached(attachment, tex_ref)) {
			if (!filled) make_texture(tex_ref, flags | 0x1500, render_w, render_h, "scratch_array-fbo");
			if (is_depth(flags))
				attach_depth_texture(tex_ref);
			else
				attach_colour_texture(tex_ref, fbo, render_w, render_h);
			check_complete();
		}
	} else {
		// The back buffer is only as large as the window; a side of 1 cannot be halved further.
		while (copy_w > mnw.wind_px_dx && copy_w > 1) copy_w /= 2;
		while (copy_h > mnw.wind_px_dy && copy_h > 1) copy_h /= 2;
		if (!slot_holds(tex_ref, copy_w, copy_h))
			make_texture(tex_ref, flags | 0x500, copy_w, copy_h, "scratch_array-mTexID");
	}

	saved_ortho[0] = mnw.ortho_left;
	saved_ortho[1] = mnw.ortho_bottom;
	saved_ortho[2] = mnw.ortho_right;
	saved_ortho[3] = mnw.ortho_top;
	saved_layout_off_x = mnw.layout_off_x;
	saved_wind_px_dx = (float)mnw.wind_px_dx;
	saved_wind_px_dy = (float)mnw.wind_px_dy;
	mnw.ortho_left = 0;
	mnw.ortho_bottom = 0;
	mnw.ortho_right = (float)copy_w;
	mnw.ortho_top = (float)copy_h;
	mnw.wind_px_dx = copy_w;
	mnw.wind_px_dy = copy_h;
	mnw.layout_off_x = 0;
	TEX_reset_bind();
}

void OGL_framebuffer::end_render()
{
	g_fbo_flushes.own_value += 1.0f;
	mnw.ortho_left = saved_ortho[0];
	mnw.ortho_bottom = saved_ortho[1];
	mnw.ortho_right = saved_ortho[2];
	mnw.ortho_top = saved_ortho[3];
	mnw.layout_off_x = saved_layout_off_x;
	mnw.wind_px_dx = (int)saved_wind_px_dx;
	mnw.wind_px_dy = (int)saved_wind_px_dy;

	if (use_fbo && glExt.framebuf_avail) {
		glExt.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, saved_fbo);
		if (flags & tex_mipmap) {
			OGL_setstate(fog_fals, 1, lit_fals, al_blend, deR_fals, deW_fals);
			tman.bind_ref(tex_ref, 0, 0);
			glExt.glGenerateMipmapEXT(GL_TEXTURE_2D);
		}
	} else {
		OGL_setstate(fog_fals, 1, lit_fals, al_blend, deR_fals, deW_fals);
		tman.bind_ref(tex_ref, 0, 0);
		glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, copy_w, copy_h);
	}
}
