// The icons of the promotion entries, built into the program: 32 x 32 PNG images of our own
// (drawn by scripts/make_promo_icons.py), held as their standard Base64.
#include "core/promo/promo_pick.hpp"

#include <array>
#include <utility>

namespace vessa::promo {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kBuiltinIcons = {{
    {"vessa", "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAp0lEQVR42u2XSw6AIAxEOYMx3sbbeUzvohvjgiCd6UdiLEl3pbyUDi2lXGual6O24rTE2C0HLwgxds/hDUuABOgW4rpvt7GBkX2iXKwAlLw9s4D4hgLAd88CsBA9f+rJjLgGNQACQSsA6QkoAAoZAsBkiQaQDmDr5JsAT9WtUYkawEumZoBamuwjZQJoHf4vAGuPoMbyKACXsdyjTedQmgDjP6ejv+cnUQivef9b+gQAAAAASUVORK5CYII="},
    {"kestrelin", "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAkElEQVR42mNggAJpOe3/6JiBSoCg2dgUUMsRBM3Gp4AeeNQBow4Y0IRIdHahueVD1gGfFluBMd0dALMYHdPcAbgsJschJDuAWMuJdQTRDiDGEnIcQpQDSDGYVEfgdQAlQUusXpIdQG4WpYoDyC1sKHYAtUo9kh0wWheMPAeMyNbQaKN01AFEJ0Sad04HunsOALtARFowxWcfAAAAAElFTkSuQmCC"},
    {"quillet", "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAoUlEQVR42u3XOw6AIBBFURbkGlyD+1+AtY01xkQbo8zvPcYCEjrCPYUmTCnX2re1PncBLfHutwMohHh360CPPQBdANO85AHOeBPA/BDv+BdA/bvQ42iAFKcCNHEaQBunACxxOMAahwI8cRjAG4cAIvEwIBoPARBxNwAVdwGQcTMAHTcBGHE1gBVXvQWYcdVriB0X34Q94mMu+AcgfTjNHs8PHX978XNw+MIAAAAASUVORK5CYII="},
    {"pacefold", "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAeklEQVR42mNggAIVb5v/6JiBSoCg2dgUUMsRBM3Gp4AeeNQBow4Y0IRIdHYB4Rdf35CESbKckANItZwYR4w6gCQH0DwBDmoHkBv8hKKBKAdQajk+RwwNBwx4FIzmgtGScFAVxTStjkdka2i0UTrqAKITIs07pwPdPQcAE+8mwsRIIfsAAAAASUVORK5CYII="},
    {"verrow", "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAZ0lEQVR42mNggAJ5q4z/6JiBSoCg2dgUUMsRBM3Gp4AeeNQBow4Y0IRIdHahueWjDhiWDgCBAXcAPkcQdAA1wYA7AJsjRpYDhmYiHPLZcLQkHFoOGJGtodFG6agDiE6INO+cDnT3HAAsmbkLFz0S4AAAAABJRU5ErkJggg=="},
    {"tallymoss", "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAg0lEQVR42mNggAJrLa//6JiBSoCg2dgUUMsRBM3Gp4AeeNQBQ9MBJx+lYsVkOYCUhIjLYnIdQnR2IdZiUhxCdH4l13JCjqDIAdRQS5QDyI1bYvQNfgdQmsUI6R91wKgDBr8DRsuBQVEUD4rKiC7V8YA2SAa8STbaKh51wIB3Tge6ew4AvJvIgwJj800AAAAASUVORK5CYII="},
    {"sponsor", "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAiUlEQVR42mNggIIoKb3/6JiBSoCg2dgUUMsRBM3Gp4AeeNQBow4Y0IRIdHb5378YA5OjBm/2JsVyUjBFDqDUcnyOGHXAqAOGRi4YdQCljqBKSUiuI0iqB4itkKhlOdkOIMYRZNWEpFbJlFpOsQOwOYJmbQFiHDEkW0OjjdJRBxCdEGneOR3o7jkAFZ3qK3wVupUAAAAASUVORK5CYII="},
}};

} // namespace

std::optional<std::string> builtin_icon_data_uri(std::string_view key)
{
    for (const auto& [name, base64] : kBuiltinIcons) {
        if (name == key) {
            return "data:image/png;base64," + std::string(base64);
        }
    }
    return std::nullopt;
}

} // namespace vessa::promo
