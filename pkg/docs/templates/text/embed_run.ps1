param(
    [string]$Script = "scripts/tick.zevo"
)

$ErrorActionPreference = "Stop"
$exeName = if ($IsWindows -or $env:OS -eq "Windows_NT") { "{{name}}_host.exe" } else { "{{name}}_host" }
$exe = Join-Path $PSScriptRoot (Join-Path "build" $exeName)
if (-not (Test-Path -LiteralPath $exe)) {
    & (Join-Path $PSScriptRoot "build.ps1")
    if ($LASTEXITCODE -ne 0) { throw "build failed" }
}
Push-Location $PSScriptRoot
try {
    & $exe $Script
    if ($LASTEXITCODE -ne 0) { throw "host run failed" }
} finally {
    Pop-Location
}
