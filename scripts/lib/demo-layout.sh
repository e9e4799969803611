# The demonstration installation, shared by scripts/demo and the browser test.
#
#   demo_layout ROOT BUILD      lays out the installation under ROOT (made
#                               anew) from the page built in BUILD; sets
#                               $token to the team user's invitation token
#   demo_web_config ROOT BUILD PORT [WORK]   writes WORK/lighttpd.conf
#                               (WORK: BUILD when not given; its logs go
#                               there too) serving BUILD's page as
#                               /acctrevive and /invitation on 127.0.0.1:PORT

demo_layout() {
local root=$1 build=$2
rm -rf "$root"
mkdir -p "$root"/{etc/valiases,home,var/orvane/users,var/orvane/locale,var/orvane/team,var/run,usr/local/orvane/base}
chmod 755 "$root"

# System accounts: one panel account (alice) whose domain holds a
# sub-account (bob@alice.test) and whose team has a user (carol).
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
webmail_apps=webmail
CONF
cp -r share/templates share/unprotected "$root/usr/local/orvane/base/"
cp "$build"/share/locale/*.cdb "$root/var/orvane/locale/"

# An invitation for the team user, as the invitation helper leaves it: a
# session file with its token in the team users' storage directory.
token=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
mkdir -p "$root/var/orvane/acctrevive/team" && chmod -R 700 "$root/var/orvane/acctrevive"
printf '%s\t%s\n{"invite_cookie":"%s","user":"carol@alice.test"}' "$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')" \
  "$(date +%s)" "$token" > "$root/var/orvane/acctrevive/team/carol@alice.test"
chmod 600 "$root/var/orvane/acctrevive/team/carol@alice.test"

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
