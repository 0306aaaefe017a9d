#pragma once

// Quor Vantile's effect: label plates with three-letter codes, thin green boxes and curved
// connectors over the tracked blobs, and a horizontal smear of bright content. It only
// configures: its parameters, the motion field and the label shader body.

#include "effect/blob_fx.h"

class Velm_Vantile : public BlobFX {
  public:
    Velm_Vantile();

  protected:
    std::unique_ptr<FXBase> NewUnderstudy() const override {
        return std::make_unique<Velm_Vantile>();
    }
};
