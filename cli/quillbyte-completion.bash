# bash completion for quillbyte                              -*- shell-script -*-
# Installed as share/bash-completion/completions/quillbyte. The options and
# the targets come from the program itself (--help, --list-targets), so the
# completion offers what the installed version takes.

# _quillbyte_options PROGRAM: one line per option of PROGRAM --help,
# "-x --long VALUE", "--long VALUE", "-x --long" or "--long".
_quillbyte_options() {
  "$1" --help 2> /dev/null |
    sed -nE 's/^  (-[A-Za-z]), (--[a-z][a-z-]*)( ([A-Z]+))?( .*)?$/\1 \2 \4/p
             s/^      (--[a-z][a-z-]*)( ([A-Z]+))?( .*)?$/\1 \3/p'
}

_quillbyte() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]:-}
  local program=${COMP_WORDS[0]}
  # "--target=x" reaches here as "--target" "=" "x" (COMP_WORDBREAKS), and
  # "--target=" as "--target" "=", where readline replaces only what follows
  # the "=".
  if [[ $cur == = && $prev == --* ]]; then
    cur=''
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()
  _quillbyte_values "$program" "$prev" "$cur"
} &&
  complete -F _quillbyte quillbyte

# _quillbyte_values PROGRAM PREVIOUS CURRENT: sets COMPREPLY to what may
# stand at CURRENT.
_quillbyte_values() {
  local program=$1 prev=$2 cur=$3
  [[ -x $(type -P "$program" 2> /dev/null) ]] || program=quillbyte

  # After "--" every word is a name.
  local k
  for ((k = 1; k < COMP_CWORD; k++)); do
    if [[ ${COMP_WORDS[k]} == -- ]]; then
      compopt -o filenames 2> /dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
    fi
  done

  # The value of the option before, by what the help calls it.
  local short long value
  if [[ $prev == -* && $prev != -- ]]; then
    while read -r short long value; do
      [[ $short == --* ]] && value=$long long=$short short=
      [[ -n $value && ($prev == "$long" || $prev == "$short") ]] || continue
      case $value in
        TARGET)
          mapfile -t COMPREPLY < <(compgen -W "$("$program" --list-targets 2> /dev/null |
            cut -d ' ' -f 1)" -- "$cur")
          ;;
        DIR)
          compopt -o filenames 2> /dev/null
          mapfile -t COMPREPLY < <(compgen -d -- "$cur")
          ;;
        FILE)
          compopt -o filenames 2> /dev/null
          mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          ;;
      esac
      # Names, labels, numbers and patterns have nothing to offer.
      return
    done < <(_quillbyte_options "$program")
  fi

  case $cur in
    --*)
      mapfile -t COMPREPLY < <(compgen -W "$(_quillbyte_options "$program" |
        grep -oE -- '--[a-z][a-z-]*')" -- "$cur")
      ;;
    @*)
      compopt -o filenames 2> /dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "${cur#@}" | sed 's/^/@/')
      ;;
    *)
      compopt -o filenames 2> /dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      ;;
  esac
}
