# Puts the site together (cmake -P, run by the site target): the page's
# files, the program and the font. It is made beside the old one and then
# takes its place: a file the page no longer has does not stay, and a server
# serving the site misses it only for the moment of the swap.
set(next ${SITE_DIR}.next)
file(REMOVE_RECURSE ${next})
file(MAKE_DIRECTORY ${next})
file(GLOB page_files ${PAGE_DIR}/*)
file(COPY ${page_files} DESTINATION ${next})
file(COPY ${PROGRAM_DIR}/tavo.js ${PROGRAM_DIR}/tavo.wasm DESTINATION ${next})
file(GLOB font_files ${FONT_DIR}/*)
file(COPY ${font_files} DESTINATION ${next})
file(REMOVE_RECURSE ${SITE_DIR})
file(RENAME ${next} ${SITE_DIR})
