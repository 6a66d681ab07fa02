# Writes the installable site, a folder for any static web host:
#   index.html            the one-file page with the site's head (head.html) put in
#   manifest.webmanifest  the web app manifest
#   icon-*.png            the icons scripts/make-icons draws
#   service-worker.js     the worker, with the files it keeps and the version:
#                         a hash of their content
#
#   cmake -DPAGE=lorenz-flight.html -DICONS=packaging/icons -DOUTPUT=site -P make-site.cmake
foreach(variable PAGE ICONS OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make-site.cmake needs -D${variable}=...")
  endif()
endforeach()
set(here "${CMAKE_CURRENT_LIST_DIR}")
file(MAKE_DIRECTORY "${OUTPUT}")

file(READ "${PAGE}" page)
file(READ "${here}/head.html" head)
string(FIND "${page}" "</head>" head_end)
if(head_end EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no </head>")
endif()
string(SUBSTRING "${page}" 0 ${head_end} before)
string(SUBSTRING "${page}" ${head_end} -1 after)
file(WRITE "${OUTPUT}/index.html" "${before}${head}${after}")

configure_file("${here}/manifest.webmanifest" "${OUTPUT}/manifest.webmanifest" COPYONLY)
set(files index.html manifest.webmanifest)
foreach(icon 192 512 maskable-512)
  configure_file("${ICONS}/${icon}.png" "${OUTPUT}/icon-${icon}.png" COPYONLY)
  list(APPEND files "icon-${icon}.png")
endforeach()

# The folder's own address ("./") is the page too: the address the
# installed app opens.
set(SITE_FILES "['./'")
set(digests "")
foreach(file ${files})
  string(APPEND SITE_FILES ", '${file}'")
  file(SHA256 "${OUTPUT}/${file}" digest)
  string(APPEND digests "${digest} ${file}\n")
endforeach()
string(APPEND SITE_FILES "]")
string(SHA256 SITE_VERSION "${digests}")
string(SUBSTRING "${SITE_VERSION}" 0 16 SITE_VERSION)
configure_file("${here}/service-worker.js.in" "${OUTPUT}/service-worker.js" @ONLY)
