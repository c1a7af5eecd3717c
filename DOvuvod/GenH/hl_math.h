// Unit conversions shared by every source file. Each file gets its own copy
// (internal linkage), built by that file's static initialisation.
#pragma once

static const float littogal = 0.26417202f;   // litres to US gallons
static const float kgstolbs = 2.204622f;     // kilograms to pounds
static const float mtrstoft = 3.28084f;      // metres to feet
static const float watttohp = 0.0013410219f; // watts to horsepower
static const float radtodeg = 57.295776f;
static const float degtorad = 0.017453294f;
static const float fpstokts = 0.5924838f;    // feet per second to knots
static const float ktstomsc = 0.5144445f;    // knots to metres per second
static const float msctokts = 1.9438444f;
static const float rpmtorsc = 0.104719765f;  // rpm to radians per second
static const float rsctorpm = 9.549295f;
static const float fpmtomsc = 0.00508f;      // feet per minute to metres per second
static const float msctofpm = 196.85039f;
static const float nmtomtrs = 1852.0f;       // nautical miles to metres
static const float mtrstonm = 0.0005399568f;
static const float smtomtrs = 1609.344f;     // statute miles to metres
static const float mtrstosm = 0.0006213712f;
static const float sftosmtr = 0.09290304f;   // square feet to square metres
static const float smtrtosf = 10.76391f;
static const float lbstontn = 4.4444265f;    // pounds to newtons
static const float ntntolbs = 0.2250009f;
static const float ftlbtonm = 1.3546612f;    // foot-pounds to newton-metres
static const float nmtoftlb = 0.73819196f;
static const float endtomed = 514.9391f;
static const float medtoend = 0.0019419773f;
static const float enptomep = 47.83941f;
static const float meptoenp = 0.020903269f;
static const float enItomtI = 0.042140123f;
static const float mtltoenl = 23.730354f;
static const float pasto_hg = 0.00029528743f; // pascals to inches of mercury
static const float hg_topas = 3386.5308f;
static const float milto_hg = 0.029528743f;   // millibars to inches of mercury
static const float hg_tomil = 33.86531f;
static const float sm_to_nm = 0.86897624f;    // statute to nautical miles
static const float lbhtokgs = 0.00012599792f; // pounds per hour to kg per second
static const float kgstolbh = 7936.639f;
static const float pastopsi = 0.00014503264f; // pascals to psi
static const float msctomph = 2.2369363f;     // metres per second to mph
static const float mphtomsc = 0.44704f;
static const float kgstopph = kgstolbh;
static const float scn_vis_ele = 30480.0f;
static const float loc_deg_per_dot = 1.2f;
static const float gls_deg_per_dot = 0.28f;
static const float prd_min = 1.0f / 1010.0f;
