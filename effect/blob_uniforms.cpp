/*
 * Uploads the tracked blobs to the bound program and derives two more uniforms from them on the
 * CPU: the packed letter codes and the reach masks.
 */
#include "effect/blob_uniforms.h"

#include "effect/blob_reach.h"
#include "effect/label_codes.h"

void SendBlobUniforms(ShaderProgram& program, const float blobBox[kBlobSlots][4],
                      const float blobInfo[kBlobSlots][4], int count, const float resolution[2],
                      float labels, float curves) {
    glUniform4fv(program.FindUniform("blobBox"), kBlobSlots, &blobBox[0][0]);
    glUniform4fv(program.FindUniform("blobInfo"), kBlobSlots, &blobInfo[0][0]);
    glUniform1i(program.FindUniform("blobCount"), count);
    int32_t codes[kBlobSlots] = {};
    for (int i = 0; i < count && i < kBlobSlots; ++i) {
        // Element 1 is the id, exact as a float up to 2^24. Letters 1, 2, 3 (BCD) pack to 1 + 64 +
        // 3072 = 3137; slots past count stay 0.
        codes[i] = PackLabelCode(LabelCodeForId(static_cast<int32_t>(blobInfo[i][1])));
    }
    glUniform1iv(program.FindUniform("blobCode"), kBlobSlots, codes);

    const BlobReachInputs reachInputs{
        blobBox, count, {resolution[0], resolution[1]}, labels, curves};
    int32_t reach[kReachInts];
    ComputeBlobReach(reachInputs, reach);
    glUniform4iv(program.FindUniform("blobReach"), kReachVectors, reach);
}
