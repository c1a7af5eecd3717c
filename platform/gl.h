// OpenGL access for the whole code base: the one place that includes the system's OpenGL
// headers. Every core OpenGL call goes through the table `zgl`, so a test can swap entries for
// recorders and see which calls a function makes. The library is loaded with the first window
// (PLT_load_gl); until then each entry is a stand-in that does nothing. Code writes plain OpenGL calls
// (glEnable(GL_BLEND)); the macros below route each listed name through the table.
// To use a function that is missing here, add it to ZGL_FUNCS (the table picks it up) and
// add its line to the redirects below ("#define glName (zgl.p_glName)"): without that line
// calls go straight to the system and a swapped entry is never seen.
// Extension entry points stay in glExt (already function pointers that tests can swap).
//
// A file that must see the real symbols (the table itself, test recorders) defines
// ZGL_NO_REDIRECT before including this header.
#ifndef PLATFORM_GL_H
#define PLATFORM_GL_H

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#define ZGL_FUNCS(X) \
	X(glEnable) X(glDisable) X(glIsEnabled) X(glGetError) X(glGetString) \
	X(glGetIntegerv) X(glGetFloatv) X(glGetDoublev) X(glGetBooleanv) X(glFinish) \
	X(glFlush) X(glHint) X(glViewport) X(glScissor) X(glClear) \
	X(glClearColor) X(glClearDepth) X(glClearStencil) X(glColorMask) X(glDepthMask) \
	X(glDepthFunc) X(glBlendFunc) X(glAlphaFunc) X(glFrontFace) X(glCullFace) \
	X(glShadeModel) X(glPolygonMode) X(glPolygonOffset) X(glStencilFunc) X(glStencilOp) \
	X(glLineWidth) X(glLineStipple) X(glPointSize) X(glFogi) X(glFogf) \
	X(glFogfv) X(glLightf) X(glLightfv) X(glLightModeli) X(glLightModelfv) \
	X(glMaterialf) X(glMaterialfv) X(glColorMaterial) X(glMatrixMode) X(glLoadIdentity) \
	X(glLoadMatrixd) X(glLoadMatrixf) X(glMultMatrixd) X(glMultMatrixf) X(glPushMatrix) \
	X(glPopMatrix) X(glOrtho) X(glFrustum) X(glTranslatef) X(glTranslated) \
	X(glRotatef) X(glRotated) X(glScalef) X(glPushAttrib) X(glPopAttrib) X(glBegin) \
	X(glEnd) X(glEndList) X(glVertex2f) X(glVertex2i) X(glVertex2d) X(glVertex3f) \
	X(glVertex3fv) X(glVertex3d) X(glVertex3dv) X(glTexCoord2f) X(glTexCoord2d) \
	X(glTexCoord2fv) X(glColor3f) X(glColor4f) X(glColor3fv) \
	X(glColor4fv) X(glColor3ub) X(glColor4ub) X(glNormal3f) X(glNormal3fv) \
	X(glRasterPos2f) X(glDrawPixels) X(glReadPixels) X(glReadBuffer) X(glDrawBuffer) \
	X(glPixelStorei) X(glEnableClientState) X(glDisableClientState) X(glVertexPointer) X(glTexCoordPointer) \
	X(glColorPointer) X(glNormalPointer) X(glDrawArrays) X(glDrawElements) X(glGenTextures) \
	X(glDeleteTextures) X(glIsTexture) X(glBindTexture) \
	X(glTexEnvi) X(glTexEnvf) X(glTexEnvfv) X(glTexParameteri) X(glTexParameterf) \
	X(glTexParameterfv) X(glTexGeni) X(glTexGenfv) X(glTexImage2D) X(glTexSubImage2D) \
	X(glCopyTexImage2D) X(glCopyTexSubImage2D) X(glGetTexImage) X(glGetTexLevelParameteriv) X(glCompressedTexImage2D) \
	X(glGetCompressedTexImage) X(glCompressedTexSubImage2D)

// Names the framework calls by their ARB spelling; the system library exports the core ones.
#define ZGL_ALIASES(X) \
	X(glActiveTextureARB, glActiveTexture) X(glClientActiveTextureARB, glClientActiveTexture) \
	X(glMultiTexCoord2fARB, glMultiTexCoord2f)

struct zgl_table {
#define ZGL_MEMBER(name) decltype(&::name) p_##name;
#define ZGL_ALIAS_MEMBER(name, core) decltype(&::core) p_##name;
	ZGL_FUNCS(ZGL_MEMBER)
	ZGL_ALIASES(ZGL_ALIAS_MEMBER)
#undef ZGL_MEMBER
#undef ZGL_ALIAS_MEMBER
};

// The calls in use; starts as the system's OpenGL.
extern zgl_table zgl;
// The system's OpenGL entry points (the stand-ins until loaded), for putting the table back.
extern const zgl_table& zgl_system;

// Loads the system's OpenGL (once) into zgl_system and zgl: false, with the reason, when it
// cannot be.
bool PLT_load_gl(std::string* why);

#ifndef ZGL_NO_REDIRECT
#define glEnable (zgl.p_glEnable)
#define glDisable (zgl.p_glDisable)
#define glIsEnabled (zgl.p_glIsEnabled)
#define glGetError (zgl.p_glGetError)
#define glGetString (zgl.p_glGetString)
#define glGetIntegerv (zgl.p_glGetIntegerv)
#define glGetFloatv (zgl.p_glGetFloatv)
#define glGetDoublev (zgl.p_glGetDoublev)
#define glGetBooleanv (zgl.p_glGetBooleanv)
#define glFinish (zgl.p_glFinish)
#define glFlush (zgl.p_glFlush)
#define glHint (zgl.p_glHint)
#define glViewport (zgl.p_glViewport)
#define glScissor (zgl.p_glScissor)
#define glClear (zgl.p_glClear)
#define glClearColor (zgl.p_glClearColor)
#define glClearDepth (zgl.p_glClearDepth)
#define glClearStencil (zgl.p_glClearStencil)
#define glColorMask (zgl.p_glColorMask)
#define glDepthMask (zgl.p_glDepthMask)
#define glDepthFunc (zgl.p_glDepthFunc)
#define glBlendFunc (zgl.p_glBlendFunc)
#define glAlphaFunc (zgl.p_glAlphaFunc)
#define glFrontFace (zgl.p_glFrontFace)
#define glCullFace (zgl.p_glCullFace)
#define glShadeModel (zgl.p_glShadeModel)
#define glPolygonMode (zgl.p_glPolygonMode)
#define glPolygonOffset (zgl.p_glPolygonOffset)
#define glStencilFunc (zgl.p_glStencilFunc)
#define glStencilOp (zgl.p_glStencilOp)
#define glLineWidth (zgl.p_glLineWidth)
#define glLineStipple (zgl.p_glLineStipple)
#define glPointSize (zgl.p_glPointSize)
#define glFogi (zgl.p_glFogi)
#define glFogf (zgl.p_glFogf)
#define glFogfv (zgl.p_glFogfv)
#define glLightf (zgl.p_glLightf)
#define glLightfv (zgl.p_glLightfv)
#define glLightModeli (zgl.p_glLightModeli)
#define glLightModelfv (zgl.p_glLightModelfv)
#define glMaterialf (zgl.p_glMaterialf)
#define glMaterialfv (zgl.p_glMaterialfv)
#define glColorMaterial (zgl.p_glColorMaterial)
#define glMatrixMode (zgl.p_glMatrixMode)
#define glLoadIdentity (zgl.p_glLoadIdentity)
#define glLoadMatrixd (zgl.p_glLoadMatrixd)
#define glLoadMatrixf (zgl.p_glLoadMatrixf)
#define glMultMatrixd (zgl.p_glMultMatrixd)
#define glMultMatrixf (zgl.p_glMultMatrixf)
#define glPushMatrix (zgl.p_glPushMatrix)
#define glPopMatrix (zgl.p_glPopMatrix)
#define glOrtho (zgl.p_glOrtho)
#define glFrustum (zgl.p_glFrustum)
#define glTranslatef (zgl.p_glTranslatef)
#define glTranslated (zgl.p_glTranslated)
#define glRotatef (zgl.p_glRotatef)
#define glRotated (zgl.p_glRotated)
#define glScalef (zgl.p_glScalef)
#define glPushAttrib (zgl.p_glPushAttrib)
#define glPopAttrib (zgl.p_glPopAttrib)
#define glBegin (zgl.p_glBegin)
#define glEnd (zgl.p_glEnd)
#define glEndList (zgl.p_glEndList)
#define glVertex2f (zgl.p_glVertex2f)
#define glVertex2i (zgl.p_glVertex2i)
#define glVertex2d (zgl.p_glVertex2d)
#define glVertex3f (zgl.p_glVertex3f)
#define glVertex3fv (zgl.p_glVertex3fv)
#define glVertex3d (zgl.p_glVertex3d)
#define glVertex3dv (zgl.p_glVertex3dv)
#define glTexCoord2f (zgl.p_glTexCoord2f)
#define glTexCoord2d (zgl.p_glTexCoord2d)
#define glTexCoord2fv (zgl.p_glTexCoord2fv)
#define glColor3f (zgl.p_glColor3f)
#define glColor4f (zgl.p_glColor4f)
#define glColor3fv (zgl.p_glColor3fv)
#define glColor4fv (zgl.p_glColor4fv)
#define glColor3ub (zgl.p_glColor3ub)
#define glColor4ub (zgl.p_glColor4ub)
#define glNormal3f (zgl.p_glNormal3f)
#define glNormal3fv (zgl.p_glNormal3fv)
#define glRasterPos2f (zgl.p_glRasterPos2f)
#define glDrawPixels (zgl.p_glDrawPixels)
#define glReadPixels (zgl.p_glReadPixels)
#define glReadBuffer (zgl.p_glReadBuffer)
#define glDrawBuffer (zgl.p_glDrawBuffer)
#define glPixelStorei (zgl.p_glPixelStorei)
#define glEnableClientState (zgl.p_glEnableClientState)
#define glDisableClientState (zgl.p_glDisableClientState)
#define glVertexPointer (zgl.p_glVertexPointer)
#define glTexCoordPointer (zgl.p_glTexCoordPointer)
#define glColorPointer (zgl.p_glColorPointer)
#define glNormalPointer (zgl.p_glNormalPointer)
#define glDrawArrays (zgl.p_glDrawArrays)
#define glDrawElements (zgl.p_glDrawElements)
#define glGenTextures (zgl.p_glGenTextures)
#define glDeleteTextures (zgl.p_glDeleteTextures)
#define glIsTexture (zgl.p_glIsTexture)
#define glBindTexture (zgl.p_glBindTexture)
#define glTexEnvi (zgl.p_glTexEnvi)
#define glTexEnvf (zgl.p_glTexEnvf)
#define glTexEnvfv (zgl.p_glTexEnvfv)
#define glTexParameteri (zgl.p_glTexParameteri)
#define glTexParameterf (zgl.p_glTexParameterf)
#define glTexParameterfv (zgl.p_glTexParameterfv)
#define glTexGeni (zgl.p_glTexGeni)
#define glTexGenfv (zgl.p_glTexGenfv)
#define glTexImage2D (zgl.p_glTexImage2D)
#define glTexSubImage2D (zgl.p_glTexSubImage2D)
#define glCopyTexImage2D (zgl.p_glCopyTexImage2D)
#define glCopyTexSubImage2D (zgl.p_glCopyTexSubImage2D)
#define glGetTexImage (zgl.p_glGetTexImage)
#define glGetTexLevelParameteriv (zgl.p_glGetTexLevelParameteriv)
#define glActiveTextureARB (zgl.p_glActiveTextureARB)
#define glClientActiveTextureARB (zgl.p_glClientActiveTextureARB)
#define glMultiTexCoord2fARB (zgl.p_glMultiTexCoord2fARB)
#define glCompressedTexImage2D (zgl.p_glCompressedTexImage2D)
#define glGetCompressedTexImage (zgl.p_glGetCompressedTexImage)
#define glCompressedTexSubImage2D (zgl.p_glCompressedTexSubImage2D)
#endif

#endif
