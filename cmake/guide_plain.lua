-- SPDX-License-Identifier: MIT
-- A pandoc filter for the guide's plain text: headings underlined, so that
-- they stand out in a text viewer ("=" under the title and the sections, "-"
-- under the subsections).
function Header(heading)
  local text = pandoc.utils.stringify(heading)
  local rule = heading.level <= 2 and "=" or "-"
  return pandoc.Plain({pandoc.Str(text), pandoc.LineBreak(), pandoc.Str(string.rep(rule, #text))})
end
