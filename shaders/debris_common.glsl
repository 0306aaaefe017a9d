// Debris: what the debris shaders share. The sizes and shape numbers are also the C++ side's
// (framework/debris/), and a unit test holds the two equal. Included after the version line.

// The pieces: one texel each in the 96 x 1 state layers.
#define DEBRIS_PIECES 96
// The atlas: one tile of DEBRIS_TILE_TEXELS square per piece, piece i at column
// i mod DEBRIS_ATLAS_COLUMNS, row i / DEBRIS_ATLAS_COLUMNS.
#define DEBRIS_ATLAS_COLUMNS 12
#define DEBRIS_ATLAS_ROWS 8
#define DEBRIS_TILE_TEXELS 32
// The reach grid over the frame: per tile, the pieces the draw visits there.
#define DEBRIS_TILES_X 32
#define DEBRIS_TILES_Y 18
// The camera's distance from the picture's plane, in frame heights: a piece at depth z is seen
// DEBRIS_CAMERA / (DEBRIS_CAMERA + z) times its size.
#define DEBRIS_CAMERA 2.0
// The drawing shapes, by the material's mShape.
#define DEBRIS_SHAPE_FLAKE 0
#define DEBRIS_SHAPE_SHARD 1
#define DEBRIS_SHAPE_LEAF 2
#define DEBRIS_SHAPE_DROP 3
#define DEBRIS_SHAPE_CLOUD 4
#define DEBRIS_SHAPE_STAR 5
#define DEBRIS_SHAPE_STREAK 6
#define DEBRIS_SHAPE_GRAIN 7
#define DEBRIS_SHAPE_PIXEL_BLOCK 8

uniform sampler2D s0Tex; // the state, layers 0 to 3
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float aspect;    // of the picture
uniform float lastDt;    // the last step's interval, seconds
// The material, as the framework sends it to every debris program from its table of
// materials; each program reads what it needs.
uniform float mG, mTau, mInherit, mPop, mSpin, mFlutA, mFlutW, mStretch, mExpand, mTwinkle;
uniform float mAdditive, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mQuant, mTurb, mSizeBy;
uniform float mRest, mFric;
uniform int mShape;

float h21( vec2 p )
{
    vec2 q = fract( p * vec2( 123.34, 456.21 ) );
    q += dot( q, q + 45.32 );
    return fract( q.x * q.y );
}

ivec2 atlasTile( int piece ) { return ivec2( piece % DEBRIS_ATLAS_COLUMNS, piece / DEBRIS_ATLAS_COLUMNS ); }

// The bottom rows of the reach grid, where pieces low enough cast their floor shadows.
bool floorBandTile( ivec2 tile ) { return float( tile.y ) / float( DEBRIS_TILES_Y ) < 0.08; }

// Where a piece is seen: nearer pieces (z below 0) are bigger and further from the centre.
struct Placement
{
    vec4 L0;
    vec4 L2;
    vec4 L3;
    float persp;
    vec2 cp;   // centre, in frame heights
    float sz0; // size before growth, in frame heights
};

Placement place( int i )
{
    Placement p;
    p.L0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
    p.L2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
    p.L3 = texelFetch( s3Tex, ivec2( i, 0 ), 0 );
    vec2 centre = vec2( aspect / 2.0, 0.5 );
    p.persp = DEBRIS_CAMERA / max( DEBRIS_CAMERA + p.L3.x, 0.35 );
    p.cp = centre + ( vec2( p.L0.x * aspect, p.L0.y ) - centre ) * p.persp;
    p.sz0 = p.L2.x * p.persp;
    return p;
}

// The piece's velocity as seen, in frame heights a second.
vec2 seenVelocity( Placement p ) { return vec2( p.L0.z * aspect, p.L0.w ) * p.persp; }

// How far from its seen centre a piece can touch a pixel, at seen speed spd: stretch, growth,
// flutter and one frame of motion blur included. The draw's early test and the reach pass's
// marks both use it.
float pieceReach( Placement p, float spd )
{
    return p.sz0 * ( 1.0 + mStretch * spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;
}

// The floor shadow's spread: it falls as exp(-d^2 / spread) with the distance d from below the
// piece, and counts as nothing past d^2 = 100 spread.
float shadowSpread( Placement p ) { return max( 2.0 * p.sz0 * p.sz0, 1e-6 ); }
