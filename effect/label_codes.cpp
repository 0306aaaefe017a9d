#include "effect/label_codes.h"

#include <bitset>
#include <cmath>
#include <iterator>

namespace {

// Codes no plate may show: slurs, obscenities and insults a label over a person must not
// spell, in the languages a touring show meets, with their common three-letter spellings and
// abbreviations. A listed code that is also an everyday abbreviation costs nothing: its ids
// simply take the next candidate.
constexpr const char* kBlockedLabelCodes[] = {
    // English: obscenities
    "ARS",
    "ASS",
    "BCH",
    "CCK",
    "CLT",
    "CNT",
    "COC",
    "COK",
    "CUM",
    "CUN",
    "DCK",
    "DIC",
    "DIE",
    "DIK",
    "DIX",
    "FAP",
    "FCK",
    "FCU",
    "FKN",
    "FKU",
    "FUC",
    "FUK",
    "FUQ",
    "FUX",
    "HOE",
    "HOR",
    "JIZ",
    "JZZ",
    "KIL",
    "KNT",
    "KYS",
    "MFK",
    "MFR",
    "PIS",
    "POS",
    "PRN",
    "PSS",
    "RPE",
    "SEX",
    "SHT",
    "SLT",
    "SOB",
    "SUC",
    "SUK",
    "SUX",
    "TIT",
    "TTS",
    "TWT",
    "VAG",
    "WTF",
    "XXX",
    // English: slurs, and insults aimed at a person
    "APE",
    "CHK",
    "CNK",
    "COW",
    "DYK",
    "FAG",
    "FAT",
    "FGG",
    "FGT",
    "GAY",
    "GOK",
    "GUK",
    "GYP",
    "JAP",
    "JEW",
    "KIK",
    "KKK",
    "KYK",
    "MNG",
    "NAZ",
    "NGA",
    "NGG",
    "NGR",
    "NIG",
    "NZI",
    "PIG",
    "PKI",
    "RTD",
    "SPC",
    "SPK",
    "TRN",
    "WOG",
    "WOP",
    // Spanish
    "CBN",
    "CBR",
    "CHG",
    "CLO",
    "CNO",
    "CSM",
    "CTM",
    "CUL",
    "HDP",
    "JTO",
    "MMG",
    "MMN",
    "MRC",
    "MRD",
    "PJA",
    "PND",
    "PTA",
    "PTO",
    "PUT",
    "VRG",
    "ZRA",
    // French
    "BTE",
    "CON",
    "ENC",
    "FDP",
    "NIK",
    "NTM",
    "PED",
    "PTE",
    "SLP",
    "TGL",
    "ZOB",
    // German
    "FIK",
    "FTZ",
    "FUT",
    "HUR",
    "KAK",
    "MSE",
    "SAU",
    "WIX",
    "WXR",
    // Italian
    "CAZ",
    "CGN",
    "CZZ",
    "FIG",
    "FRO",
    "MNC",
    "RCH",
    "TRO",
    "VAF",
    // Portuguese
    "BCT",
    "BST",
    "CRL",
    "CUZ",
    "PAU",
    "PQP",
    "PRR",
    "TNC",
    "VSF",
    "VTN",
    // Dutch
    "FOK",
    "KKR",
    "KNK",
    "KUT",
    "LUL",
    "PIK",
    "TYF",
};

constexpr int kLetters = 26;

int IndexOf(const LabelCode& code) {
    return (code[0] * kLetters + code[1]) * kLetters + code[2];
}

// Every listed code, as a set of indices 0..26^3 - 1.
const std::bitset<kLetters * kLetters * kLetters>& BlockedSet() {
    static const auto blocked = [] {
        std::bitset<kLetters * kLetters * kLetters> set;
        for (const char* text : kBlockedLabelCodes) {
            set.set(static_cast<size_t>(IndexOf({text[0] - 'A', text[1] - 'A', text[2] - 'A'})));
        }
        return set;
    }();
    return blocked;
}

LabelCode Candidate(int32_t id, int salt) {
    LabelCode code{};
    const float base = static_cast<float>(id) * 3.1f;
    for (int k = 0; k < 3; ++k) {
        const float letter = Hash11(base + static_cast<float>(k + 3 * salt)) * 26.0f;
        code[static_cast<size_t>(k)] = static_cast<int>(letter);
    }
    return code;
}

} // namespace

// Step for step as the shader does it; the build keeps the compiler from fusing its multiplies
// and adds, which would round differently.
float Hash11(float p) {
    auto fract = [](float x) { return x - std::floor(x); };
    p = fract(p * 0.1031f);
    p = p * (p + 33.33f);
    p = p * (p + p);
    return fract(p);
}

LabelCode LabelCodeForId(int32_t id) {
    // A few salts are enough for any id; the bound only keeps a pathological hash finite.
    for (int salt = 0; salt < 64; ++salt) {
        const LabelCode code = Candidate(id, salt);
        if (!IsBlockedLabelCode(code)) {
            return code;
        }
    }
    return {25, 25, 25}; // "ZZZ"
}

int32_t PackLabelCode(const LabelCode& code) {
    return code[0] | code[1] << 5 | code[2] << 10;
}

std::string LabelCodeText(const LabelCode& code) {
    return {static_cast<char>('A' + code[0]), static_cast<char>('A' + code[1]),
            static_cast<char>('A' + code[2])};
}

bool IsBlockedLabelCode(const LabelCode& code) {
    for (int letter : code) {
        if (letter < 0 || letter >= kLetters) {
            return true; // not a code at all
        }
    }
    return BlockedSet().test(static_cast<size_t>(IndexOf(code)));
}

const std::vector<std::string>& BlockedLabelCodes() {
    static const std::vector<std::string> codes(std::begin(kBlockedLabelCodes),
                                                std::end(kBlockedLabelCodes));
    return codes;
}
