// The developer console's variables: engine switches and tuning values that
// every subsystem reads, under their console names in namespace cv (the
// "static" switch is cv::static_). Settings of "config.cfg" that the console
// shows are the settings themselves; cv holds references to them under their
// console names. Values are those at program start.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/Config.h"

// The processor's SSE support (console "sse"), used by the vector routines.
extern int32_t UseSse;
// The game-speed factor: "speed" x 0.01 after every console store.
extern float GameSpeedFactor;

namespace cv {

extern int32_t disable_ai;
extern uint8_t gravity;
extern int32_t phizik;
extern int32_t pers_move_check;
extern int32_t pers_move;
extern uint8_t shadows;
extern int32_t wave_trace;
extern int32_t addtool;
extern uint8_t newtrace;
extern int32_t movie;
extern uint8_t debug;
extern uint8_t noclip;
extern uint8_t portals;
extern int32_t lod;
extern uint8_t wire;
extern uint8_t hudenable;
extern int32_t vshaders;
extern uint8_t fps;
extern int32_t drawpersons;
extern uint8_t calcsmoke;
extern uint8_t checksmoke;
extern uint8_t drawsmoke;
extern uint8_t drawstatic;
extern uint8_t drawnakmd;
extern int32_t ps;
extern float person_bump_dist;
extern float obj_bump_dist;
extern uint8_t infbullets;
extern int32_t tween;
extern uint8_t hdr;
extern uint8_t eyehdr;
extern uint8_t scissor;
extern uint8_t mblur;
extern int32_t blurf;
extern float aspect;
extern float fov;
extern uint8_t wide;
extern int32_t relief;
extern int32_t relief2;
extern float hdr_glow;
extern float hdr_mdl_glow;
extern float hdr_env_glow;
extern float hdr_spec;
extern float hdr_coeff;
extern float hdr_max;
extern float hdr_min;
extern float hdr_up;
extern uint8_t dof;
extern float dof_dist;
extern float dof_size;
extern float dof_rad;
extern float dof_falloff;
extern uint8_t hfog;
extern uint8_t hfog_type;
extern float hfog_y_start;
extern float hfog_y_end;
extern float hfog_dens;
extern uint32_t hfog_color;
extern uint8_t fog;
extern uint8_t fog_def;
extern float fog_start;
extern float fog_end;
extern float EnvLrpSpd;
extern float DEF_SUN_MULT;
extern float DEF_LIGHT_MULT;
extern float MH_AMBIENT_MUL;
extern uint8_t nvis;
extern uint8_t moon;
extern float dof_smooth;
extern uint8_t weaponbob;
extern uint8_t overlay;
extern float overlay_r;
extern float overlay_g;
extern float overlay_b;
extern float overlay_v;
extern uint8_t slowmo;
extern float slowmomult;
extern uint8_t blur;
extern float blur_size;
extern float AlphaSSDBIAS;
extern float AlphaDBIAS;
extern float zfar;
extern float ZClip;
extern float znear;
extern uint8_t sunrays;
extern float sunrays_force;
extern float sunrays_len;
extern float light_disable_dist;
extern float light_disable_spec;
extern uint32_t ambient;
extern uint8_t cube;
extern float Fog_Mask_Size;
extern float SKY_TONE_TEX_SIZE;
extern float SKY_TONE_TEX_ROT;
extern float BackLight;
extern float lum_r;
extern float lum_g;
extern float lum_b;
extern uint8_t aa;
extern float aaw;
extern int32_t Difficult;
extern uint8_t laser_edit;
extern int32_t DrawWorld;
extern uint8_t hal_emt;
extern float hdr_offset_def;
extern float ssdbias;
extern float dbias;
extern float nearclip;
extern float farclip;
extern int32_t psmcashe;
extern int32_t camera2pers;
extern float sun_ssdbias;
extern float sun_dbias;
extern int32_t drawmipmap;
extern uint8_t useao;
extern uint8_t disable_sun;
extern uint8_t def_scissor;
extern uint8_t def_stencil;
extern uint8_t shade_type;
extern uint8_t cubemap;
extern std::atomic<uint8_t> multicore;  // the game worker is in use (set by the worker)
extern uint8_t instace;
extern uint8_t light_debug;
extern uint8_t hwskin;
extern int32_t rain;
extern int32_t nohints;
extern uint8_t colorcorrect;
extern uint8_t trimesh;
extern uint8_t static_;
extern uint8_t nakmodel;
extern uint8_t ragdoll;
extern uint8_t contacts;
extern uint8_t enabled;
extern uint8_t persons;
extern uint8_t mover;
extern uint8_t scripts_update;
extern uint8_t scripts_reload;
extern uint8_t gui;
extern int32_t disablehero;
extern float mult1;
extern float mult2;
extern uint8_t ricohet;
extern uint8_t god;
extern int32_t speed;
extern uint8_t bugs;

// Switches of the console's switch commands.
extern uint8_t webdebug;    // player behaviour debug
extern uint8_t edebug;      // perception, cover search, entity list debug
extern uint8_t aidebug;     // animation, behaviour and path debug drawing
extern uint8_t tracedebug;  // marker brain debug
extern uint8_t killer;      // read by the damage brain (not the cheat flag)
extern uint8_t draw_hp;     // RPG ability overlay: hit points
extern uint8_t draw_name;   // RPG ability overlay: names
extern uint8_t unvisible;   // the hero is not perceived
extern uint8_t sdebug;      // sound statistics
extern uint8_t ai;          // AI on (1) or off; read by the game step, events, animation
extern uint8_t time;        // the "time" switch
extern uint8_t pdebug;      // waypoint-graph and battle behaviour debug output
extern float aidistance;    // movers farther than aidistance x 100 from the hero skip updates
extern uint8_t profile;     // profiler display mode (0 off, 1..3)

// Settings of "config.cfg" under their console names.
inline int32_t& bump = BumpMapping;
inline int32_t& bump_level = LevelBumpMapping;
inline int32_t& smooth_shadows = SoftShadows;
inline int32_t& objshadows = ObjectShadows;
inline int32_t& selfshade = SelfShadowing;
inline int32_t& occlude = OcclusionCulling;
inline int32_t& parallax = ParallaxMapping;
inline int32_t& grass = DrawVegetation;
inline uint8_t& deffered = NewRendererSwitch;
inline uint8_t& d = NewRendererSwitch;
inline uint8_t& ao = AmbientOcclusion;
inline int32_t& sse = UseSse;
// "hdr_glow_def" is the same value as "hdr_glow".
inline float& hdr_glow_def = hdr_glow;

}  // namespace cv
