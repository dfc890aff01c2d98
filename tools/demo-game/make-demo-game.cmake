# cmake -DSTUB=<game-stub> -DOUT=<dir> -DWORK=<scratch dir> -DBASE_URL=<service address> -P make-demo-game.cmake
#
# Lays the stand-in game out the way the game is installed (one program under each of the
# game's names: the main program, which is also the update and the repair run, the
# shipping program, the prerequisites installer and the anti-cheat setup) with a few data files, packs version
# 100 whole and as a difference from version 99, and writes the difference description and
# the patch list that offer them. 7za keeps the programs' Unix modes, so the extracted
# programs can run.
find_program(SEVEN_ZA 7za REQUIRED)

set(files_dir ${OUT}/files/game)
set(data_dir ${OUT}/data)
file(REMOVE_RECURSE ${WORK} ${files_dir} ${data_dir})
file(MAKE_DIRECTORY ${files_dir} ${data_dir})

# A data file of about `kib` KiB whose content depends on `seed`.
function(write_data_file path seed kib)
  string(MD5 block "${seed}")
  string(REPEAT "${block}${seed}\n" ${kib}0 content)
  get_filename_component(dir ${path} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${path} "${content}")
endfunction()

function(pack archive work)
  file(REMOVE ${archive})
  file(GLOB entries RELATIVE ${work} ${work}/*)
  execute_process(COMMAND ${SEVEN_ZA} a -bd -mx=5 ${archive} ${entries}
                  WORKING_DIRECTORY ${work} RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "7za failed for ${archive}: ${result}")
  endif()
endfunction()

# Version 100, whole.
set(full ${WORK}/full)
file(MAKE_DIRECTORY ${full}/Q7Game/Binaries/Win64 ${full}/Engine/Extras/Redist)
configure_file(${STUB} ${full}/Lumivale.exe COPYONLY)
configure_file(${STUB} ${full}/Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe COPYONLY)
configure_file(${STUB} ${full}/Engine/Extras/Redist/UEPrereqSetup_x64.exe COPYONLY)
# The anti-cheat component's setup, which the deletion of the game's resources runs first.
configure_file(${STUB} ${full}/Q7Game/Binaries/Win64/ACE/ACE-Setup64.exe COPYONLY)
write_data_file(${full}/Q7Game/Content/Paks/base.pak "base" 64)
write_data_file(${full}/Q7Game/Content/Paks/maps-100.pak "maps-100" 32)
write_data_file(${full}/Q7Game/Content/Movies/intro.bk2 "intro" 16)
file(WRITE ${full}/Q7Game/Content/asset_version.txt "1")
set(full_archive "${files_dir}/Lumivale_100 full.7z")
pack(${full_archive} ${full})

# Version 99 to 100: the changed data file and a new one; the old map pack and the old
# shader cache go.
set(diff ${WORK}/diff)
write_data_file(${diff}/Q7Game/Content/Paks/maps-100.pak "maps-100" 32)
write_data_file(${diff}/Q7Game/Content/Movies/intro.bk2 "intro" 16)
set(diff_archive ${files_dir}/Lumivale_99_100.7z)
pack(${diff_archive} ${diff})

file(MD5 ${full_archive} full_md5)
file(MD5 ${diff_archive} diff_md5)
# The difference entry carries its digest in capitals, as some publishing tools write it.
string(TOUPPER ${diff_md5} diff_md5)

file(WRITE ${files_dir}/Lumivale_win64_prod_100_diff.json "{
    \"diff\": [
        {
            \"from\": \"99\",
            \"to\": \"100\",
            \"url\": \"${BASE_URL}/files/game/Lumivale_99_100.7z\",
            \"md5\": \"${diff_md5}\",
            \"unzipSpaceCapacity\": 1,
            \"cleanupFiles\": [\"Q7Game/Content/Paks/maps-99.pak\"],
            \"cleanupDirs\": [\"Q7Game/Content/ShaderCache-99\"]
        }
    ],
    \"latest\": {
        \"url\": \"${BASE_URL}/files/game/Lumivale_100%20full.7z\",
        \"md5\": \"${full_md5}\",
        \"unzipSpaceCapacity\": 8,
        \"cleanupFiles\": [],
        \"cleanupDirs\": []
    }
}
")

# The patch list: package 100 (the fourth piece of the description's file name) and patch
# level 2, which the game's update run brings.
file(WRITE ${data_dir}/patchlist.json "{
    \"game_config_apk\": {
        \"diff_file_download_address\": \"\${FILES}/game/Lumivale_win64_prod_100_diff.json\"
    },
    \"game_config_patch\": {
        \"extra\": {
            \"hotfix_version\": \"2\",
            \"space_capacity\": 64,
            \"pre_version_cdn_url\": \"\"
        }
    }
}
")
