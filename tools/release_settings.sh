# Sourced by the scripts that build the checkout with pip (tools/build.sh,
# tools/wheel.sh): the preset "release" of CMakePresets.json as pip's build
# backend takes it. pip's backend does not read presets, so the generator
# goes into CMAKE_GENERATOR and the build folder, build type and cache
# variables become the array release_settings of --config-settings. Both
# scripts build in the same folder with the same settings, so the second
# one compiles nothing that the first one did.
release="$(python3 - <<'PY'
import json
presets = json.load(open("CMakePresets.json"))["configurePresets"]
release = next(p for p in presets if p["name"] == "release")
variables = dict(release["cacheVariables"])
print(f"CMAKE_GENERATOR={release['generator']}")
print("--config-settings=build-dir=" + release["binaryDir"].removeprefix("${sourceDir}/"))
print("--config-settings=cmake.build-type=" + variables.pop("CMAKE_BUILD_TYPE"))
for name, value in variables.items():
    print(f"--config-settings=cmake.define.{name}={value}")
PY
)"
mapfile -t release_settings <<<"$release"
export "${release_settings[0]}"
release_settings=("${release_settings[@]:1}")
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
