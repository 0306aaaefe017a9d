// ---- Velm helpers
// Shared effect-body helpers; this body uses only SETUP, S and finish.

// Opening statements of main: normalised position, P space, one pixel in uv,
// the premultiplied source and its straight colour and luma.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP( uv ); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM( uv ); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3( 0.0 ); float L = luma( s );

vec3 S( vec2 p ) { return srcRGB( p ); }
float LU( vec2 p ) { return luma( srcRGB( p ) ); }
float tick( float r ) { return floor( time * r ); }
float grain( float amt ) { return ( hash21( gl_FragCoord.xy + fract( time * 13.7 ) * 97.0 ) - 0.5 ) * amt; }

vec3 rgb2hsv( vec3 c )
{
    vec4 K = vec4( 0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0 );
    vec4 p = mix( vec4( c.b, c.g, K.w, K.z ), vec4( c.g, c.b, K.x, K.y ), step( c.b, c.g ) );
    vec4 q = mix( vec4( p.x, p.y, p.w, c.r ), vec4( c.r, p.y, p.z, p.x ), step( p.x, c.r ) );
    float d = q.x - min( q.w, q.y );
    return vec3( abs( q.z + ( q.w - q.y ) / ( 6.0 * d + 1e-10 ) ), d / ( q.x + 1e-10 ), q.x );
}

vec3 hsv2rgb( vec3 c )
{
    vec3 p = abs( fract( c.x + vec3( 0.0, 2.0 / 3.0, 1.0 / 3.0 ) ) * 6.0 - 3.0 );
    return c.z * mix( vec3( 1.0 ), clamp( p - 1.0, 0.0, 1.0 ), c.y );
}

vec3 hueRGB( float h, float sat ) { return hsv2rgb( vec3( fract( h ), sat, 1.0 ) ); }

float contrastF( float v, float c ) { return clamp( ( v - 0.5 ) * ( 1.0 + 2.0 * c ) + 0.5, 0.0, 1.0 ); }

// Sobel magnitude of luma, taps r pixels apart.
float edgeMag( vec2 uv, float r )
{
    vec2 o = r / resolution;
    float tl = LU( uv + vec2( -o.x, o.y ) );
    float tc = LU( uv + vec2( 0.0, o.y ) );
    float tr = LU( uv + vec2( o.x, o.y ) );
    float ml = LU( uv + vec2( -o.x, 0.0 ) );
    float mr = LU( uv + vec2( o.x, 0.0 ) );
    float bl = LU( uv + vec2( -o.x, -o.y ) );
    float bc = LU( uv + vec2( 0.0, -o.y ) );
    float br = LU( uv + vec2( o.x, -o.y ) );
    float gx = ( tr + 2.0 * mr + br ) - ( tl + 2.0 * ml + bl );
    float gy = ( tl + 2.0 * tc + tr ) - ( bl + 2.0 * bc + br );
    return length( vec2( gx, gy ) );
}

// Cheap disc blur: centre plus two rings of eight taps.
vec3 blurR( vec2 uv, float r )
{
    vec3 acc = S( uv ) * 2.0;
    for ( int i = 0; i < 8; i++ )
    {
        float an = float( i ) * 0.785398 + 0.39;
        vec2 d = vec2( cos( an ), sin( an ) ) / resolution;
        acc += S( uv + d * r ) * 1.0;
        acc += S( uv + d * r * 0.5 ) * 1.5;
    }
    return acc / 22.0;
}

// Cellular distances: (nearest, second nearest) feature point.
vec2 vor( vec2 q )
{
    vec2 b = floor( q );
    float d1 = 9.0;
    float d2 = 9.0;
    for ( int y = -1; y <= 1; y++ )
    {
        for ( int x = -1; x <= 1; x++ )
        {
            vec2 id = b + vec2( float( x ), float( y ) );
            float d = length( q - ( id + hash22( id ) ) );
            if ( d < d1 )
            {
                d2 = d1;
                d1 = d;
            }
            else if ( d < d2 )
            {
                d2 = d;
            }
        }
    }
    return vec2( d1, d2 );
}

// Optional volume lighting, dry/wet against the source, then a guarded premultiplied result.
// The dry source is the picture where it is (fxUV0), not where the ride samples it:
// "Mix" 0 gives the input itself.
vec4 finish( vec3 col, float alpha, vec2 uv )
{
    vec4 o = srcPM( fxUV0 / maxUV );
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3( 0.0 );
    vec3 c = mix( orig, clamp( vol3D( clamp( col, 0.0, 1.0 ), uv, Volume_3D ), 0.0, 1.0 ), Mix );
    float aa = mix( o.a, clamp( alpha, 0.0, 1.0 ), Mix );
    return safePM( vec4( c * aa, aa ) );
}
// ---- end Velm helpers

// Tracked blobs, uploaded every frame: box = uv (x0, y0, x1, y1),
// info = (alpha, id, area, age). Only the first blobCount entries are valid.
#define MAXB 16

// Label geometry in P space. The CPU works out where each blob can draw from the same values
// (effect/label_geometry.h), and a test holds the two equal.
#define PLATE_OFFSET_X 0.02
#define PLATE_OFFSET_Y 0.03
#define PLATE_WIDTH 0.075
#define PLATE_HEIGHT 0.035
#define OUTLINE_PX 2.5
#define CONNECTOR_PX 1.2
#define CONNECTOR_BOW 0.08
#define CONNECTOR_SEGMENTS 8
uniform vec4 blobBox[ MAXB ];
uniform vec4 blobInfo[ MAXB ];
uniform int blobCount;
// Each blob's three letters (0..25 for A..Z), first | second << 5 | third << 10, worked out on
// the CPU from its id (effect/label_codes.h), which keeps codes that spell insults off.
uniform int blobCode[ MAXB ];

// 5x7 font: 7 rows per glyph, top row first, bit 4 is the leftmost pixel.
// A-Z, 0-9, then space - ! . ? : / % + and the degree sign.
const int FONT57[ 322 ] = int[ 322 ](
    14, 17, 17, 31, 17, 17, 17,    //  0 A
    30, 17, 17, 30, 17, 17, 30,    //  1 B
    14, 17, 16, 16, 16, 17, 14,    //  2 C
    30, 17, 17, 17, 17, 17, 30,    //  3 D
    31, 16, 16, 30, 16, 16, 31,    //  4 E
    31, 16, 16, 30, 16, 16, 16,    //  5 F
    14, 17, 16, 23, 17, 17, 15,    //  6 G
    17, 17, 17, 31, 17, 17, 17,    //  7 H
    14,  4,  4,  4,  4,  4, 14,    //  8 I
     7,  2,  2,  2,  2, 18, 12,    //  9 J
    17, 18, 20, 24, 20, 18, 17,    // 10 K
    16, 16, 16, 16, 16, 16, 31,    // 11 L
    17, 27, 21, 21, 17, 17, 17,    // 12 M
    17, 17, 25, 21, 19, 17, 17,    // 13 N
    14, 17, 17, 17, 17, 17, 14,    // 14 O
    30, 17, 17, 30, 16, 16, 16,    // 15 P
    14, 17, 17, 17, 21, 18, 13,    // 16 Q
    30, 17, 17, 30, 20, 18, 17,    // 17 R
    15, 16, 16, 14,  1,  1, 30,    // 18 S
    31,  4,  4,  4,  4,  4,  4,    // 19 T
    17, 17, 17, 17, 17, 17, 14,    // 20 U
    17, 17, 17, 17, 17, 10,  4,    // 21 V
    17, 17, 17, 21, 21, 21, 10,    // 22 W
    17, 17, 10,  4, 10, 17, 17,    // 23 X
    17, 17, 10,  4,  4,  4,  4,    // 24 Y
    31,  1,  2,  4,  8, 16, 31,    // 25 Z
    14, 17, 19, 21, 25, 17, 14,    // 26 0
     4, 12,  4,  4,  4,  4, 14,    // 27 1
    14, 17,  1,  2,  4,  8, 31,    // 28 2
    31,  2,  4,  2,  1, 17, 14,    // 29 3
     2,  6, 10, 18, 31,  2,  2,    // 30 4
    31, 16, 30,  1,  1, 17, 14,    // 31 5
     6,  8, 16, 30, 17, 17, 14,    // 32 6
    31,  1,  2,  4,  8,  8,  8,    // 33 7
    14, 17, 17, 14, 17, 17, 14,    // 34 8
    14, 17, 17, 15,  1,  2, 12,    // 35 9
     0,  0,  0,  0,  0,  0,  0,    // 36 space
     0,  0,  0, 31,  0,  0,  0,    // 37 -
     4,  4,  4,  4,  4,  0,  4,    // 38 !
     0,  0,  0,  0,  0, 12, 12,    // 39 .
    14, 17,  1,  2,  4,  0,  4,    // 40 ?
     0, 12, 12,  0, 12, 12,  0,    // 41 :
     1,  2,  2,  4,  8,  8, 16,    // 42 /
    25, 26,  2,  4,  8, 11, 19,    // 43 %
     0,  4,  4, 31,  4,  4,  0,    // 44 +
    12, 18, 18, 12,  0,  0,  0     // 45 degree
);

// lp: position in a 6x8 character cell (one blank column right, one blank row
// at the bottom), 0..1, y up.
float glyph57( vec2 lp, int code )
{
    if ( lp.x < 0.0 || lp.y < 0.0 || lp.x >= 1.0 || lp.y >= 1.0 ) return 0.0;
    vec2 c = floor( lp * vec2( 6.0, 8.0 ) );
    if ( c.x > 4.0 || c.y < 1.0 || c.y > 7.0 ) return 0.0;
    int g = clamp( code, 0, 45 ); // never index past the table
    int row = FONT57[ g * 7 + ( 7 - int( c.y ) ) ];
    return float( ( row >> ( 4 - int( c.x ) ) ) & 1 );
}

// Six-cell readout "dd.d", degree sign, "C" of v; cells 0.75h wide and h high from org.
float numC( vec2 P, vec2 org, float h, float v )
{
    vec2 q = ( P - org ) / vec2( 0.75 * h, h );
    if ( q.x < 0.0 || q.x >= 6.0 || q.y < 0.0 || q.y >= 1.0 ) return 0.0;
    int cell = int( floor( q.x ) );
    int iv = abs( int( floor( v * 10.0 + 0.5 ) ) ); // no sign cell: show the magnitude
    int code = 2; // C
    if ( cell == 0 ) code = 26 + ( iv / 100 ) % 10;
    else if ( cell == 1 ) code = 26 + ( iv / 10 ) % 10;
    else if ( cell == 2 ) code = 39; // .
    else if ( cell == 3 ) code = 26 + iv % 10;
    else if ( cell == 4 ) code = 45; // degree
    return glyph57( vec2( fract( q.x ), q.y ), code );
}

float segD( vec2 p, vec2 a, vec2 b )
{
    vec2 pa = p - a;
    vec2 ba = b - a;
    float h = clamp( dot( pa, ba ) / max( dot( ba, ba ), 1e-8 ), 0.0, 1.0 );
    return length( pa - ba * h );
}

// Skipping blob work that cannot reach the pixel is on unless a build asks for the full
// loop (tests compare the two).
#ifndef VELM_CULL
#define VELM_CULL 1
#endif

// Which blobs can reach each tile of a 32 x 18 grid over the frame's uv square, worked out on
// the CPU from the same uniforms each frame: bit i of a tile's 16-bit mask is set when blob
// i's plate, box outline or connector comes within a pixel of the tile. Two masks share an
// int, low half first; the border tiles also cover whatever lies beyond the frame's edge.
#define REACH_COLS 32
#define REACH_ROWS 18
uniform ivec4 blobReach[ REACH_COLS * REACH_ROWS / 8 ];

// Bit i set when blob i can touch this uv. A lookup is all it costs, and the mask is the same
// for every pixel of a tile, so the drawing loop below runs once per blob that can show here.
int blobsTouching( vec2 uv )
{
    int count = clamp( blobCount, 0, MAXB );
    if ( VELM_CULL == 0 ) return ( 1 << count ) - 1;
    ivec2 cell = clamp( ivec2( floor( uv * vec2( REACH_COLS, REACH_ROWS ) ) ), ivec2( 0 ),
                        ivec2( REACH_COLS - 1, REACH_ROWS - 1 ) );
    int tile = cell.y * REACH_COLS + cell.x;
    int pair = blobReach[ tile >> 3 ][ ( tile >> 1 ) & 3 ];
    return ( pair >> ( ( tile & 1 ) * 16 ) ) & 0xFFFF & ( ( 1 << count ) - 1 );
}

void main()
{
    SETUP
    float px = PX();
    vec3 col = s;
    float aa = a;
    // The picture rides with the body; plates, letters, boxes and connectors stay where the
    // tracks are on screen, at the undisplaced position.
    vec2 uvFixed = fxUV0 / maxUV;
    vec2 PFixed = toP( uvFixed );

    // Horizontal smear: bright content trails to the right.
    if ( Smear > 0.0 )
    {
        vec3 acc = s;
        for ( int k = 1; k <= 5; k++ )
        {
            float fk = float( k );
            acc = max( acc, S( uv - vec2( fk * 0.004 * Smear, 0.0 ) ) * ( 1.0 - fk / 7.0 ) );
        }
        col = mix( s, acc, Smear );
    }

    // Later blobs paint over earlier ones: the blobs that can touch this pixel, in order. Far
    // from every blob the loop does nothing, so many blobs cost little more than none.
    int touching = blobsTouching( uvFixed );
    while ( touching != 0 )
    {
        int i = findLSB( touching );
        touching &= touching - 1;

        float al = blobInfo[ i ].x;
        vec2 lo = toP( blobBox[ i ].xy );
        vec2 hi = toP( blobBox[ i ].zw );
        vec2 c = ( lo + hi ) / 2.0;
        float id = blobInfo[ i ].y;

        // Label plate above right of the centre; the three letters depend only
        // on the id, so a track keeps its code for life.
        vec2 l0 = c + vec2( PLATE_OFFSET_X, PLATE_OFFSET_Y );
        vec2 l1 = l0 + vec2( PLATE_WIDTH, PLATE_HEIGHT );
        if ( Labels > 0.5 && PFixed.x > l0.x && PFixed.y > l0.y && PFixed.x < l1.x && PFixed.y < l1.y )
        {
            col = mix( col, vec3( 0.95 ), al );
            aa = max( aa, al );
            vec2 q = ( PFixed - l0 - vec2( 0.012, 0.008 ) ) / vec2( 0.018 * 0.75, 0.018 );
            float ci = floor( q.x );
            float t = 0.0;
            if ( ci >= 0.0 && ci < 3.0 )
                t = glyph57( vec2( fract( q.x ), q.y ), ( blobCode[ i ] >> ( 5 * int( ci ) ) ) & 31 );
            col = mix( col, vec3( 0.05 ), t * al );
        }

        // Green box for about one id in four: full on the edge, fading out either side.
        vec2 d = abs( PFixed - c ) - ( hi - lo ) / 2.0;
        float ol = 0.0;
        if ( hash11( id * 7.7 ) < 0.25 )
            ol = ( 1.0 - smoothstep( 0.0, OUTLINE_PX * px, abs( max( d.x, d.y ) ) ) ) * al;
        col = mix( col, vec3( 0.4, 0.95, 0.35 ), ol );
        aa = max( aa, ol );

        // Connector to the next blob: quadratic Bezier bowed upwards, as straight segments.
        if ( i + 1 < blobCount && i + 1 < MAXB && Curves > 0.0 )
        {
            vec2 c2 = toP( ( blobBox[ i + 1 ].xy + blobBox[ i + 1 ].zw ) / 2.0 );
            vec2 mid = ( c + c2 ) / 2.0 + vec2( 0.0, CONNECTOR_BOW );
            float sd = 1e3;
            vec2 pa = c;
            for ( int k = 1; k <= CONNECTOR_SEGMENTS; k++ )
            {
                float t = float( k ) / float( CONNECTOR_SEGMENTS );
                vec2 pb = mix( mix( c, mid, t ), mix( mid, c2, t ), t );
                sd = min( sd, segD( PFixed, pa, pb ) );
                pa = pb;
            }
            float cl = ( 1.0 - smoothstep( 0.0, CONNECTOR_PX * px, sd ) ) * Curves * min( al, blobInfo[ i + 1 ].x );
            col = mix( col, vec3( 0.95 ), cl );
            aa = max( aa, cl );
        }
    }

    fragColor = finish( col, aa, uv );
}
