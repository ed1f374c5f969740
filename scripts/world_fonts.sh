#!/usr/bin/env bash
# Prints the --font options of a font chain that covers the world draw list's scripts, from
# Debian's fonts (scripts/setup.sh installs them): the embedded Roboto first, as the painter's own
# font, then a Noto font per script, a CJK face, and Symbola for symbols and emoji. A character is
# drawn with the first font that has it.
#   build/bin/t2_explore $(bash scripts/world_fonts.sh) --out out
set -euo pipefail
noto=/usr/share/fonts/truetype/noto
fonts=(
  embedded
  "$noto/NotoSansArabic-Regular.ttf" "$noto/NotoSansHebrew-Regular.ttf" "$noto/NotoSansArmenian-Regular.ttf"
  "$noto/NotoSansGeorgian-Regular.ttf" "$noto/NotoSansDevanagari-Regular.ttf" "$noto/NotoSansBengali-Regular.ttf"
  "$noto/NotoSansGurmukhi-Regular.ttf" "$noto/NotoSansGujarati-Regular.ttf" "$noto/NotoSansTamil-Regular.ttf"
  "$noto/NotoSansTelugu-Regular.ttf" "$noto/NotoSansKannada-Regular.ttf" "$noto/NotoSansMalayalam-Regular.ttf"
  "$noto/NotoSansSinhala-Regular.ttf" "$noto/NotoSansThai-Regular.ttf" "$noto/NotoSansLao-Regular.ttf"
  "$noto/NotoSerifTibetan-Regular.ttf" "$noto/NotoSansMyanmar-Regular.ttf" "$noto/NotoSansEthiopic-Regular.ttf"
  "$noto/NotoSansKhmer-Regular.ttf" "$noto/NotoSansThaana-Regular.ttf" "$noto/NotoSansTifinagh-Regular.ttf"
  # Face 2 of the collection: Simplified Chinese, whose forms the list's Chinese place names take.
  "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#2"
  /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf
)
for font in "${fonts[@]}"; do
  file=${font%#*}
  if [ "$font" != embedded ] && [ ! -f "$file" ]; then
    echo "world_fonts.sh: $file is not installed (bash scripts/setup.sh)" >&2
    exit 1
  fi
  printf -- '--font %s ' "$font"
done
echo
