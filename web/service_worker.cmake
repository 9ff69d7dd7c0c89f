# Writes the page's service worker: its cache named by a hash of the page's
# files as built, so that any change to any of them names a new cache.
#   cmake -DDIR=web_dir -DFILES=a,b -DTEMPLATE=service_worker.js.in -P service_worker.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(hashes "")
set(names "")
foreach(name IN LISTS FILES)
  file(SHA256 ${DIR}/${name} hash)
  string(APPEND hashes "${hash} ${name}\n")
  list(APPEND names "'${name}'")
endforeach()
string(SHA256 PAGE_HASH "${hashes}")
string(SUBSTRING ${PAGE_HASH} 0 16 PAGE_HASH)
list(JOIN names ", " PAGE_FILES)
configure_file(${TEMPLATE} ${DIR}/service-worker.js @ONLY)
