#pragma once

// The kit's GL layer.

#include "cinder/gl/Batch.h"
#include "cinder/gl/Context.h"
#include "cinder/gl/Fbo.h"
#include "cinder/gl/GlslProg.h"
#include "cinder/gl/Shader.h"
#include "cinder/gl/Texture.h"
#include "cinder/gl/Vbo.h"
#include "cinder/gl/VboMesh.h"
#include "cinder/gl/platform.h"
#include "cinder/gl/scoped.h"
#include "cinder/gl/wrapper.h"
