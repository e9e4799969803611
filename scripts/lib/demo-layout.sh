# The demonstration installation, shared by scripts/demo and the browser test.
#
#   demo_layout ROOT BUILD      lays out the installation under ROOT (made
#                               anew) from the page built in BUILD
#   demo_wrapd ROOT BUILD LOG   starts the privileged wrapper service on
#                               ROOT/var/run/ovwrapd.sock (pid in $wrapd)
#   demo_accounts ROOT BUILD    makes the sub-accounts through the account
#                               store (the wrapper service must run) and
#                               invites dora@alice.test
#   demo_web_config ROOT BUILD PORT [WORK]   writes WORK/lighttpd.conf
#                               (WORK: BUILD when not given; its logs go
#                               there too) serving BUILD's page as
#                               /acctrevive and /invitation on 127.0.0.1:PORT

demo_layout() {
local root=$1 build=$2
rm -rf "$root"
mkdir -p "$root"/{etc/valiases,home,var/orvane/users,var/orvane/locale,var/orvane/team,var/run,usr/local/orvane/base}
chmod 755 "$root"

# System accounts: one panel account (alice) whose domain will hold the
# sub-accounts and whose team has a user (carol).
cat > "$root/etc/passwd" <<PASSWD
root:x:0:0:root:/root:/bin/bash
nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin
alice:x:5001:5001::/home/alice:/bin/bash
PASSWD
printf 'root:*:19000:0:99999:7:::\nnobody:*:19000:0:99999:7:::\nalice:!:19500:0:99999:7:::\n' > "$root/etc/shadow"
chmod 600 "$root/etc/shadow"
printf 'root:x:0:\nnogroup:x:65534:\nalice:x:5001:\n' > "$root/etc/group"
echo 'alice.test: alice' > "$root/etc/userdomains"
echo 'alice.test: alice' > "$root/etc/trueuserdomains"
echo 'alice: root' > "$root/etc/trueuserowners"
echo 'demo.alice.test' > "$root/etc/hostname"
mkdir -p "$root/home/alice" && chown 5001:5001 "$root/home/alice" && chmod 711 "$root/home/alice"
printf 'DNS=alice.test\nCONTACTEMAIL=alice@example.net\nUSER=alice\n' > "$root/var/orvane/users/alice"
cat > "$root/var/orvane/team/alice" <<'TEAM'
{"owner": "alice", "users": {"carol": {"contact_email": "carol@example.org", "secondary_contact_email": "", "locale": "en"}}}
TEAM
chmod 600 "$root/var/orvane/team/alice"

# Both roads on; the page's templates, theme and lexicons.
cat > "$root/var/orvane/orvane.config" <<'CONF'
acctrevive=1
acctrevive_sub=1
invite_sub=1
docroot=/usr/local/orvane/base
proxysubdomains=1
webmail_apps=webmail
CONF
cp -r share/templates share/unprotected "$root/usr/local/orvane/base/"
cp "$build"/share/locale/*.cdb "$root/var/orvane/locale/"
# The password-strength check's dictionary, from cracklib-runtime.
if compgen -G '/var/cache/cracklib/cracklib_dict.*' >/dev/null; then
  mkdir -p "$root/var/cache/cracklib" && cp /var/cache/cracklib/cracklib_dict.* "$root/var/cache/cracklib/"
fi
}

demo_wrapd() {
local root=$1 build=$2 log=$3
ORVANE_ROOT=$root "$build/ovwrapd" --socket "$root/var/run/ovwrapd.sock" >"$log" 2>&1 &
wrapd=$!
for _ in $(seq 100); do
  [ -S "$root/var/run/ovwrapd.sock" ] && return 0
  sleep 0.1
done
echo "ovwrapd did not start (see $log)" >&2
return 1
}

# The sub-accounts, made as the panel makes them (Orvane::UserManager's
# create_user as alice): bob@alice.test with mail and FTP, the team user
# carol's record, and dora@alice.test invited to choose her first password
# (the link lands in the notification spool). Passwords are random.
demo_accounts() {
local root=$1 build=$2
local make="$build/ovsubaccount"
random_password() { head -c 18 /dev/urandom | base64 | tr '+/' '-_'; }
printf '{"username":"bob","domain":"alice.test","password":"%s","alternate_email":"bob.owner@example.org","services":{"email":{"enabled":1,"quota":100},"ftp":{"enabled":1,"quota":50,"homedir":"bob"}}}' \
  "$(random_password)" | ORVANE_ROOT=$root "$make" alice >/dev/null
printf '{"username":"carol","domain":"alice.test","password":"%s","team_owner":"alice","alternate_email":"carol@example.org"}' \
  "$(random_password)" | ORVANE_ROOT=$root "$make" alice >/dev/null
printf '{"username":"dora","domain":"alice.test","send_invite":1,"alternate_email":"dora@example.org","services":{"email":{"enabled":1,"quota":100}}}' \
  | ORVANE_ROOT=$root "$make" alice >/dev/null
}

demo_web_config() {
local root=$1 build=$2 port=$3 work=${4:-$2}
cat > "$work/lighttpd.conf" <<LIGHTTPD
server.modules = ("mod_rewrite", "mod_alias", "mod_cgi", "mod_setenv")
server.bind = "127.0.0.1"
server.port = $port
server.document-root = "$root/usr/local/orvane/base"
server.errorlog = "$work/lighttpd-error.log"
server.pid-file = "$work/lighttpd.pid"
alias.url = ("/acctrevive" => "$build/acctrevive.cgi", "/invitation" => "$build/acctrevive.cgi")
cgi.assign = (".cgi" => "")
# Revision URLs (/ovrev_<time>/path) name the file at /path.
url.rewrite-once = ("^/ovrev_[0-9]+(/.*)$" => "$1")
setenv.add-environment = ("ORVANE_ROOT" => "$root")
mimetype.assign = (".css" => "text/css", ".html" => "text/html")
LIGHTTPD
}
